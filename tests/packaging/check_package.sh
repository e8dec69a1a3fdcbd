#!/usr/bin/env bash
# Installs the build into a temporary prefix and packages it as a .deb, then checks that
# both hold the program, a valid menu entry, the icon and valid AppStream metainfo, and
# that the installed program answers --version. Nothing is installed outside $work.
set -euo pipefail
build="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
expected=(bin/vornak share/applications/vornak.desktop share/icons/hicolor/scalable/apps/vornak.svg
          share/metainfo/org.vornak.Vornak.metainfo.xml)

cmake --install "$build" --prefix "$work/prefix" >/dev/null
for f in "${expected[@]}"; do [ -f "$work/prefix/$f" ] || fail "cmake --install did not write $f"; done
desktop-file-validate "$work/prefix/share/applications/vornak.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$work/prefix/share/metainfo/org.vornak.Vornak.metainfo.xml" >/dev/null ||
  fail "appstreamcli validate"
version="$("$work/prefix/bin/vornak" --version)" || fail "installed vornak --version exited $?"
[[ "$version" =~ [0-9]+\.[0-9]+\.[0-9]+ ]] || fail "installed vornak --version printed \"$version\""

(cd "$build" && cpack -G DEB -B "$work/deb" >/dev/null) || fail "cpack -G DEB"
deb="$(ls "$work"/deb/*.deb)"
dpkg-deb -x "$deb" "$work/root"
for f in "${expected[@]}"; do [ -f "$work/root/usr/$f" ] || fail "the .deb lacks /usr/$f"; done
depends="$(dpkg-deb -f "$deb" Depends)"
for lib in libqt6widgets6 libopenal1 libsndfile1 libsdl2; do
  [[ "$depends" == *"$lib"* ]] || fail "the .deb does not depend on $lib (Depends: $depends)"
done
"$work/root/usr/bin/vornak" --version >/dev/null || fail "the packaged vornak --version"
echo "package ok: $(basename "$deb"); Depends: $depends"
