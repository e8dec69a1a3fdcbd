#!/usr/bin/env bash
# Installs the Debian packages the build needs, configures and builds into build/.
#   bash scripts/setup.sh          everything: the program, the tests, the tools, the package
#   bash scripts/setup.sh --demo   only what the demo needs: the program and the demo writer
set -euo pipefail
cd "$(dirname "$0")/.."

DEMO=0
if [ "${1:-}" = "--demo" ]; then DEMO=1; fi

# What the program itself needs to build and run (xvfb: the demo on a machine without a display).
PACKAGES=(cmake g++ make pkg-config qt6-base-dev qt6-qpa-plugins libgl-dev libopenal-dev libsndfile1-dev
          libsdl2-dev libcli11-dev libssl-dev libebur128-dev libarchive-dev libsoxr-dev libfftw3-dev xvfb xauth)
# The tests, the sanitizer and fuzz builds, and the package's pages, icons and checks.
if ((!DEMO)); then
  PACKAGES+=(libgtest-dev libgmock-dev clang-14 libclang-rt-14-dev python3 desktop-file-utils appstream dpkg-dev
             lintian help2man librsvg2-bin sox)
fi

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

BUILD_DIR="${BUILD_DIR:-build}"
if ((DEMO)); then
  cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" -DVORNAK_BUILD_TESTS=OFF \
        -DVORNAK_PACKAGING=OFF ${CMAKE_ARGS:-} >/dev/null
  cmake --build "$BUILD_DIR" -j"$(nproc)" --target vornak vornak_make_demo
else
  cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" -DVORNAK_BUILD_TESTS=ON \
        -DVORNAK_PACKAGING=ON ${CMAKE_ARGS:-} >/dev/null
  cmake --build "$BUILD_DIR" -j"$(nproc)"
fi
