#!/usr/bin/env bash
# The Windows installer under Wine, as a user meets it: a silent install into a simulator
# folder it finds by itself, `vornak --version` and `vornak list` from the installed folder,
# a silent uninstall, and nothing left behind but what the user made.
#   bash scripts/windows/test_installer.sh SETUP.EXE
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
SETUP="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
export WINEPREFIX="$(mktemp -d)/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
trap 'wineserver -k 2>/dev/null || true; rm -rf "$(dirname "$WINEPREFIX")"' EXIT
fail() { echo "test_installer: $*" >&2; exit 1; }
timeout 300 wineboot -i >/dev/null 2>&1 || fail "wineboot did not make a prefix"

# The simulator's folder, with a demo catalog and something of the user's in it.
SIM="$WINEPREFIX/drive_c/Games/Arvel Racing"
mkdir -p "$SIM"
"$ROOT/build/vornak_make_demo" "$SIM" >/dev/null 2>&1 || fail "the demo writer (build/vornak_make_demo) failed"
mkdir -p "$SIM/vornak-backups" && echo "the user's" >"$SIM/vornak-backups/note.txt"
(cd "$SIM" && find . | LC_ALL=C sort) >"$WINEPREFIX/../before"

timeout 300 wine "$SETUP" /S || fail "the silent install failed"
timeout 60 wineserver -w
[ -f "$SIM/vornak.exe" ] || fail "the installer did not choose the simulator's folder: $(ls "$SIM")"
version=$(cd "$SIM" && timeout 60 wine vornak.exe --version | tr -d '\r') || fail "vornak --version failed"
echo "$version" | grep -q "^vornak " || fail "vornak --version printed: $version"
list=$(cd "$SIM" && timeout 60 wine vornak.exe list | tr -d '\r') || fail "vornak list failed: $list"
[ "$(echo "$list" | wc -l)" -gt 5 ] || fail "vornak list printed too little: $list"

timeout 300 wine "$SIM/Uninstall Vornak.exe" /S || fail "the silent uninstall failed"
timeout 60 wineserver -w
(cd "$SIM" && find . | LC_ALL=C sort) >"$WINEPREFIX/../after"
diff -u "$WINEPREFIX/../before" "$WINEPREFIX/../after" || fail "the uninstall left or took files (above)"
echo "test_installer: installed, ran vornak --version and list ($(echo "$list" | wc -l) lines), uninstalled; the folder is as it was"
