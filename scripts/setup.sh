#!/usr/bin/env bash
# Installs the Debian packages the build needs, configures and builds into build/.
#   bash scripts/setup.sh                    everything: the program, the tests, the tools, the package
#   bash scripts/setup.sh --demo             what the demo needs: the program, the demo writer and what
#                                            cmake --install and cpack take (manual pages, icons); an
#                                            existing build keeps its tests and package as they are
#   bash scripts/setup.sh --install GROUP... only the packages of these groups (program, package, checks,
#                                            tests, sanitizers, windows), for the other scripts of scripts/
# JOBS: how many compilers run at once (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."

MODE=full
GROUPS_WANTED=(program package checks tests sanitizers)
case "${1:-}" in
  --demo) MODE=demo; GROUPS_WANTED=(program package) ;;
  --install) MODE=install; shift; GROUPS_WANTED=("$@") ;;
  "") ;;
  *) echo "setup.sh: unknown option $1 (--demo, --install GROUP...)" >&2; exit 2 ;;
esac

declare -A GROUP
# What the program itself needs to build and run (xvfb: the demo on a machine without a display;
# qt6-wayland: a Wayland session without a warning).
GROUP[program]="cmake g++ make pkg-config qt6-base-dev qt6-qpa-plugins qt6-wayland libgl-dev libopenal-dev
                libsndfile1-dev libsdl2-dev libcli11-dev libssl-dev libebur128-dev libarchive-dev zlib1g-dev libsoxr-dev
                libfftw3-dev xvfb xauth"
# The manual pages, the icons, the changelog's date and the hardening flags of the install and package.
GROUP[package]="help2man librsvg2-bin dpkg-dev"
# The package's checks (scripts/package_check.sh and the packaging tests).
GROUP[checks]="desktop-file-utils appstream lintian x11-utils"
# The tests, the benchmarks and the soak and breadth runs (the archive tools: archives made
# as users make them, and the export read by other readers).
GROUP[tests]="libgtest-dev libgmock-dev python3 zip unzip p7zip-full libarchive-tools sox"
# The sanitizer and fuzz builds.
GROUP[sanitizers]="clang-14 libclang-rt-14-dev"
# The Windows build (scripts/windows/): the cross compiler, Wine to run what it builds, NSIS for
# the installer, the host's Qt tools (moc, rcc, uic for a Windows Qt) and the portable zip.
GROUP[windows]="g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix mingw-w64-tools wine wine64 fonts-wine
                fonts-dejavu-core nsis dpkg-dev cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools zip unzip
                xvfb xauth"
PACKAGES=()
for group in "${GROUPS_WANTED[@]}"; do
  [ -n "${GROUP[$group]+set}" ] || { echo "setup.sh: no package group $group (${!GROUP[*]})" >&2; exit 2; }
  read -r -a more <<< "$(echo ${GROUP[$group]})"
  PACKAGES+=("${more[@]}")
done

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "== installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

[ "$MODE" = install ] && exit 0

BUILD_DIR="${BUILD_DIR:-build}"
JOBS="${JOBS:-$(nproc)}"
if [ "$MODE" = demo ]; then
  # A new build leaves the tests out; one that exists keeps them as they are (the demo
  # never turns off what the test command turned on). Either way the package's files are
  # set up and built, so that cmake --install and cpack work after the demo too.
  tests=(-DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" -DVORNAK_BUILD_TESTS=OFF)
  [ -f "$BUILD_DIR/CMakeCache.txt" ] && tests=()
  cmake -S . -B "$BUILD_DIR" "${tests[@]}" -DVORNAK_PACKAGING=ON ${CMAKE_ARGS:-} >/dev/null
  cmake --build "$BUILD_DIR" -j"$JOBS" --target vornak vornak_make_demo vornak_package_files
else
  cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" -DVORNAK_BUILD_TESTS=ON \
        -DVORNAK_PACKAGING=ON ${CMAKE_ARGS:-} >/dev/null
  cmake --build "$BUILD_DIR" -j"$JOBS"
fi
