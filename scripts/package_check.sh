#!/usr/bin/env bash
# Builds the Debian package in the build folder (cpack -G DEB) and checks it as a distribution
# would: lintian fails on any error or warning (info and pedantic tags are shown, not fatal),
# the packaged menu entry and AppStream metainfo validate, and the changelog's latest entry,
# the metainfo's newest release and the package agree on the version.
# Usage: bash scripts/package_check.sh   (BUILD_DIR: the build folder, default build)
set -euo pipefail
cd "$(dirname "$0")/.."
fail() { echo "package_check: FAIL: $*" >&2; exit 1; }
build="${BUILD_DIR:-build}"
[ -f "$build/CMakeCache.txt" ] || fail "no build in $build: run bash scripts/demo.sh or bash scripts/setup.sh first"
grep -q '^VORNAK_PACKAGING:BOOL=ON$' "$build/CMakeCache.txt" ||
  fail "$build is configured without the package (VORNAK_PACKAGING): run bash scripts/setup.sh first"
bash scripts/setup.sh --install package checks
build="$(realpath "$build")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

cmake --build "$build" -j"${JOBS:-$(nproc)}" --target vornak vornak_package_files >/dev/null
version="$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")"
[ -n "$version" ] || fail "no CPACK_PACKAGE_VERSION in $build/CPackConfig.cmake"
rm -f "$build"/vornak_*.deb
(cd "$build" && cpack -G DEB >/dev/null) || fail "cpack -G DEB"
deb="$(ls "$build"/vornak_"$version"_*.deb)"
dpkg-deb -x "$deb" "$work/root"

echo "== lintian $(basename "$deb")"
lintian --fail-on error,warning --display-info --pedantic "$deb" || fail "lintian reports an error or a warning"

desktop="$work/root/usr/share/applications/org.vornak.Vornak.desktop"
metainfo="$work/root/usr/share/metainfo/org.vornak.Vornak.metainfo.xml"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$desktop" || fail "desktop-file-validate"
fi
if command -v appstreamcli >/dev/null; then
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
fi

changelog_version="$(zcat "$work/root/usr/share/doc/vornak/changelog.gz" | dpkg-parsechangelog -l - -S Version)"
release_version="$(sed -n 's/.*<release version="\([^"]*\)".*/\1/p' "$metainfo" | head -n 1)"
[ "$changelog_version" = "$version" ] ||
  fail "the changelog's latest entry is $changelog_version, the package $version (add an entry to packaging/changelog)"
[ "$release_version" = "$version" ] ||
  fail "the metainfo's newest release is $release_version, the package $version (data/org.vornak.Vornak.metainfo.xml)"
echo "package_check: $(basename "$deb") passes lintian, desktop-file-validate and appstreamcli; version $version"
