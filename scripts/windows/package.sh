#!/usr/bin/env bash
# Makes the Windows installer and the portable zip from a staging folder that holds the
# program as it is installed (vornak.exe, its modules and DLLs, Qt's plugins).
#   bash scripts/windows/package.sh STAGE OUT VERSION
# Writes OUT/vornak-VERSION-setup.exe and OUT/vornak-VERSION-windows-x64.zip. Both are the
# same bytes for the same staging folder (file times from SOURCE_DATE_EPOCH, sorted names).
set -euo pipefail
ROOT="$(cd "$(dirname "$0")/../.." && pwd)"
STAGE="$(cd "$1" && pwd)"
mkdir -p "$2"
OUT="$(cd "$2" && pwd)"
VERSION="$3"
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git -C "$ROOT" log -1 --format=%ct 2>/dev/null || echo 0)}"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT

# The installer lists each file it installs, so its uninstaller removes those and no other.
win() { printf '%s' "$1" | tr '/' '\\'; }
: >"$WORK/files.nsh"
: >"$WORK/unfiles.nsh"
(cd "$STAGE" && find . -mindepth 1 -type d | LC_ALL=C sort) | sed 's|^\./||' >"$WORK/dirs"
(cd "$STAGE" && find . -type f | LC_ALL=C sort) | sed 's|^\./||' >"$WORK/files"
while IFS= read -r f; do
  d=$(dirname "$f")
  if [ "$d" = . ]; then echo "SetOutPath \"\$INSTDIR\"" >>"$WORK/files.nsh"
  else echo "SetOutPath \"\$INSTDIR\\$(win "$d")\"" >>"$WORK/files.nsh"; fi
  echo "File \"$(win "$STAGE/$f" | tr '\\' '/')\"" >>"$WORK/files.nsh"
  echo "Delete \"\$INSTDIR\\$(win "$f")\"" >>"$WORK/unfiles.nsh"
done <"$WORK/files"
echo "SetOutPath \"\$INSTDIR\"" >>"$WORK/files.nsh"
# Folders deepest first, and only when empty: the user's own files in them stay.
LC_ALL=C sort -r "$WORK/dirs" | while IFS= read -r d; do
  echo "RMDir \"\$INSTDIR\\$(win "$d")\"" >>"$WORK/unfiles.nsh"
done

cp "$ROOT/packaging/windows/vornak.nsi" "$WORK/"
(cd "$WORK" && makensis -V2 -DVERSION="$VERSION" -DOUTFILE="$OUT/vornak-$VERSION-setup.exe" vornak.nsi >&2)

# The portable zip: the same files at its top, to unpack into the simulator's folder.
ZIPROOT="$WORK/zip"
mkdir -p "$ZIPROOT"
cp -r "$STAGE/." "$ZIPROOT/"
find "$WORK/zip" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
rm -f "$OUT/vornak-$VERSION-windows-x64.zip"
(cd "$WORK/zip" && find . -mindepth 1 | sed 's|^\./||' | LC_ALL=C sort |
   TZ=UTC zip -X -q -@ "$OUT/vornak-$VERSION-windows-x64.zip")
echo "$OUT/vornak-$VERSION-setup.exe"
echo "$OUT/vornak-$VERSION-windows-x64.zip"
