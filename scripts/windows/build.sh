#!/usr/bin/env bash
# Builds Vornak for 64-bit Windows on Debian 12: the cross toolchain, Wine and NSIS from
# Debian's packages, every library from Debian's source packages (scripts/windows/deps.sh,
# cached outside the tree), then the program into build-win/, staged as it is installed
# (build-win/stage/) and packed as an installer and a portable zip (build-win/dist/).
#   bash scripts/windows/build.sh            everything
#   bash scripts/windows/build.sh --no-dist  the build alone (the tests' stage)
set -euo pipefail
cd "$(dirname "$0")/../.."
DIST=1
if [ "${1:-}" = "--no-dist" ]; then DIST=0; fi
JOBS="${JOBS:-$(nproc)}"
export JOBS
prefixes=$(bash scripts/windows/deps.sh | tail -1)
export VORNAK_WINDOWS_DEPS="$prefixes"
QT_PREFIX="${prefixes#*;}"
cmake --preset windows ${CMAKE_ARGS:-} >/dev/null
cmake --build --preset windows -j"$JOBS"

# The staging folder: what the installer and the zip hold, and what runs under Wine.
STAGE=build-win/stage
rm -rf "$STAGE"
cmake --install build-win --prefix "$PWD/$STAGE" >/dev/null
LIBS_PREFIX="${prefixes%%;*}"
for dll in libstdc++-6.dll libgcc_s_seh-1.dll libatomic-1.dll; do
  cp "/usr/lib/gcc/x86_64-w64-mingw32/12-posix/$dll" "$STAGE/"
done
cp "$LIBS_PREFIX"/bin/libarchive*.dll "$STAGE/"
cp /usr/x86_64-w64-mingw32/lib/libwinpthread-1.dll "$STAGE/"
for q in Qt6Core Qt6Gui Qt6Widgets; do cp "$QT_PREFIX/bin/$q.dll" "$STAGE/"; done
mkdir -p "$STAGE/platforms" "$STAGE/styles"
cp "$QT_PREFIX/plugins/platforms/qwindows.dll" "$STAGE/platforms/"
cp "$QT_PREFIX/plugins/styles/qwindowsvistastyle.dll" "$STAGE/styles/"

if ((DIST)); then
  VERSION=$(sed -n 's/^project(vornak VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
  bash scripts/windows/package.sh "$STAGE" build-win/dist "$VERSION"
fi
