#!/usr/bin/env bash
# Builds every library the Windows program needs from Debian 12's own source packages, with
# Debian's mingw-w64, into a cache outside the source tree:
#   ${VORNAK_WINDOWS_CACHE:-~/.cache/vornak-windows}/libs-<key>/prefix and qt-<key>/prefix
# Each key is a digest of its source packages' versions, the part of this script that builds
# them, the toolchain file and the compiler's version, so a warm cache is reused and a changed
# version or flag rebuilds. Prints the two prefixes, separated by ";", as its last line.
#   bash scripts/windows/deps.sh            install what is missing, fetch, build (or reuse)
#   JOBS=2 bash scripts/windows/deps.sh     fewer parallel jobs
set -euo pipefail
cd "$(dirname "$0")/../.."
ROOT="$PWD"
JOBS="${JOBS:-$(nproc)}"
CACHE="${VORNAK_WINDOWS_CACHE:-$HOME/.cache/vornak-windows}"
TRIPLE=x86_64-w64-mingw32

# The machine's packages: the cross compiler, Wine, NSIS and the host's Qt tools.
bash scripts/setup.sh --install windows >&2

# Debian's source packages through a list of our own: the machine's lists are left as they are.
APT="$CACHE/apt"
mkdir -p "$APT/lists/partial" "$APT/sources.list.d" "$APT/cache/archives/partial"
cat >"$APT/sources.list.d/debian-src.sources" <<'EOF'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
EOF
APTOPTS=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$APT/sources.list.d"
         -o "Dir::State::Lists=$APT/lists" -o "Dir::Cache=$APT/cache" -o APT::Sandbox::User=root)
if [ ! -f "$APT/updated" ] || [ -n "$(find "$APT/updated" -mmin +1440 2>/dev/null)" ]; then
  apt-get "${APTOPTS[@]}" update -qq >&2
  touch "$APT/updated"
fi
version_of() {
  apt-get "${APTOPTS[@]}" source --print-uris "$1" 2>/dev/null | sed -n "s/.*'\([^']*\.dsc\)'.*/\1/p" | head -1
}
TOOLCHAIN="$ROOT/cmake/toolchain-mingw64.cmake"
COMPILER=$($TRIPLE-g++-posix --version | head -1)
# Two caches: Qt, which takes most of the time and needs nothing of ours, and the rest. Each
# is keyed by its packages' versions, the part of this script that builds it and the toolchain.
key_of() {  # key_of GROUP PACKAGES...
  local group=$1; shift
  local versions="" v
  for s in "$@"; do
    v=$(version_of "$s")
    [ -n "$v" ] || { echo "deps.sh: no source package found for $s" >&2; exit 1; }
    versions+="$v "
  done
  { echo "$versions"; sed -n "/^# group $group\$/,/^# end $group\$/p" "$0"; cat "$TOOLCHAIN"; echo "$COMPILER"; } |
    sha256sum | cut -c1-16
}
cm() {  # cm NAME SOURCE_DIR [cmake args...]: configure, build and install into $PREFIX
  local name=$1 dir=$2; shift 2
  echo "== $name" >&2
  cmake -S "$dir" -B "$WORK/build/$name" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
        -DVORNAK_WINDOWS_DEPS="$PREFIX" -DCMAKE_INSTALL_PREFIX="$PREFIX" -DCMAKE_BUILD_TYPE=Release \
        -DBUILD_SHARED_LIBS=OFF "$@" >"$WORK/build/$name.log" 2>&1 ||
    { tail -40 "$WORK/build/$name.log" >&2; exit 1; }
  cmake --build "$WORK/build/$name" -j"$JOBS" >>"$WORK/build/$name.log" 2>&1 &&
    cmake --install "$WORK/build/$name" >>"$WORK/build/$name.log" 2>&1 ||
    { tail -40 "$WORK/build/$name.log" >&2; exit 1; }
}
src() { find "$WORK/src" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | head -1; }
begin_group() {  # begin_group GROUP PACKAGES...: sets WORK and PREFIX; returns 1 when cached
  local group=$1; shift
  WORK="$CACHE/$group-$(key_of "$group" "$@")"
  PREFIX="$WORK/prefix"
  if [ -f "$WORK/done" ]; then echo "== $group: cached in $WORK" >&2; return 1; fi
  echo "== $group: building into $WORK" >&2
  rm -rf "$WORK"
  mkdir -p "$WORK/src" "$WORK/build" "$PREFIX"
  (cd "$WORK/src" && apt-get "${APTOPTS[@]}" source -qq "$@" >/dev/null 2>&1) ||
    { echo "deps.sh: could not fetch the source packages $*" >&2; exit 1; }
  export PKG_CONFIG_LIBDIR="$PREFIX/lib/pkgconfig"
}

# group libs
LIBS=(zlib xz-utils libarchive libsndfile openal-soft libsdl2 libebur128 libsoxr fftw3 googletest cli11)
if begin_group libs "${LIBS[@]}"; then
# zlib's CMake would build its DLL too, from a resource file Debian's source lacks: the static
# library alone, under the usual name.
echo "== zlib" >&2
cmake -S "$(src zlib)" -B "$WORK/build/zlib" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$TOOLCHAIN" \
      -DCMAKE_BUILD_TYPE=Release >"$WORK/build/zlib.log" 2>&1
cmake --build "$WORK/build/zlib" --target zlibstatic -j"$JOBS" >>"$WORK/build/zlib.log" 2>&1 ||
  { tail -40 "$WORK/build/zlib.log" >&2; exit 1; }
mkdir -p "$PREFIX/lib" "$PREFIX/include"
cp "$WORK/build/zlib/libzlibstatic.a" "$PREFIX/lib/libz.a"
cp "$(src zlib)/zlib.h" "$WORK/build/zlib/zconf.h" "$PREFIX/include/"
cm xz "$(src xz-utils)"
cm libarchive "$(src libarchive)" -DENABLE_ZLIB=ON -DENABLE_LZMA=ON -DENABLE_BZip2=OFF -DENABLE_ZSTD=OFF \
   -DENABLE_LZ4=OFF -DENABLE_OPENSSL=OFF -DENABLE_LIBXML2=OFF -DENABLE_EXPAT=OFF -DENABLE_ICONV=OFF \
   -DENABLE_LIBB2=OFF -DENABLE_CNG=OFF -DENABLE_TAR=OFF -DENABLE_CPIO=OFF -DENABLE_CAT=OFF -DENABLE_TEST=OFF \
   -DENABLE_ACL=OFF -DENABLE_XATTR=OFF -DZLIB_LIBRARY="$PREFIX/lib/libz.a" -DZLIB_INCLUDE_DIR="$PREFIX/include"
# libarchive says it built whatever it found; an archive reader without zlib or liblzma cannot
# read the exports or 7-Zip's archives, so ask its configuration.
grep -q '^#define HAVE_ZLIB_H 1' "$WORK/build/libarchive/config.h" &&
  grep -q '^#define HAVE_LZMA_H 1' "$WORK/build/libarchive/config.h" ||
  { echo "deps.sh: libarchive was built without zlib or liblzma" >&2; exit 1; }
cm libsndfile "$(src libsndfile)" -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
   -DENABLE_EXTERNAL_LIBS=OFF -DENABLE_MPEG=OFF -DENABLE_CPACK=OFF -DINSTALL_MANPAGES=OFF
cm openal-soft "$(src openal-soft)" -DLIBTYPE=STATIC -DALSOFT_UTILS=OFF -DALSOFT_EXAMPLES=OFF -DALSOFT_TESTS=OFF \
   -DALSOFT_NO_CONFIG_UTIL=ON -DCMAKE_C_FLAGS=-fcommon -DCMAKE_CXX_FLAGS=-fcommon
cm sdl2 "$(src libsdl2)" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL2_DISABLE_SDL2MAIN=OFF
cm ebur128 "$(src libebur128)"
cm soxr "$(src libsoxr)" -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DWITH_OPENMP=OFF -DWITH_LSR_BINDINGS=OFF
# libsoxr writes its pkg-config file everywhere but on Windows.
cat >"$PREFIX/lib/pkgconfig/soxr.pc" <<PC
prefix=$PREFIX
libdir=\${prefix}/lib
includedir=\${prefix}/include
Name: soxr
Description: High quality, one-dimensional sample-rate conversion library
Version: 0.1.3
Libs: -L\${libdir} -lsoxr
Cflags: -I\${includedir}
PC
# The engine speed's FFT: single precision, as the program uses it. Its own aligned malloc, as
# its CMake knows none of Windows'; SSE2 but no AVX, whose 32-byte stack alignment mingw-w64
# does not keep.
cm fftw3f "$(src fftw3)" -DENABLE_FLOAT=ON -DENABLE_THREADS=OFF -DENABLE_OPENMP=OFF -DBUILD_TESTS=OFF \
   -DENABLE_SSE=ON -DENABLE_SSE2=ON -DCMAKE_C_FLAGS=-DWITH_OUR_MALLOC
cm googletest "$(src googletest)" -Dgtest_disable_pthreads=OFF
# CLI11 is headers alone.
mkdir -p "$PREFIX/include" && cp -r "$(src cli11)/include/CLI" "$PREFIX/include/"

  touch "$WORK/done"
fi
LIBS_PREFIX="$PREFIX"
# end libs

# group qt
# Qt: the parts the program uses (Core, Gui, Widgets, Test; the windows and offscreen platforms),
# with the machine's own Qt 6.4.2 tools as host tools. Debian's source drops wintab, so tablet
# events and Direct2D go, and DirectWrite 3 with them (else qwindows.dll does not link).
if begin_group qt qt6-base; then
cm qt6-base "$(src qt6-base)" -DBUILD_SHARED_LIBS=ON -DQT_HOST_PATH=/usr \
   -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF \
   -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_dbus=OFF -DFEATURE_printsupport=OFF -DFEATURE_opengl=OFF \
   -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF -DFEATURE_testlib=ON -DFEATURE_tabletevent=OFF \
   -DFEATURE_direct2d=OFF -DFEATURE_directwrite3=OFF -DFEATURE_system_zlib=OFF -DFEATURE_system_pcre2=OFF \
   -DFEATURE_system_freetype=OFF -DFEATURE_system_harfbuzz=OFF -DFEATURE_system_libpng=OFF \
   -DFEATURE_system_libjpeg=OFF -DFEATURE_jpeg=OFF -DFEATURE_gif=OFF -DFEATURE_sql_sqlite=OFF \
   -DFEATURE_zstd=OFF -DFEATURE_brotli=OFF -DFEATURE_openssl=OFF -DFEATURE_icu=OFF -DINPUT_opengl=no

  touch "$WORK/done"
fi
QT_PREFIX="$PREFIX"
# end qt

echo "$LIBS_PREFIX;$QT_PREFIX"
