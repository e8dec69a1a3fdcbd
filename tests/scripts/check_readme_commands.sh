#!/usr/bin/env bash
# The scripts and the install and package commands work after either README command, in a
# clean copy of the repository (its tracked files), and neither command undoes the other's
# build: after bash scripts/demo.sh, cmake --install installs everything, cpack -G DEB makes
# the package, scripts/package_check.sh passes and scripts/bench.sh builds and runs a
# benchmark; a build the test command set up keeps its tests and package after the demo.
# Run by scripts/test.sh (it builds the program again: minutes, not a CTest test).
# Usage: check_readme_commands.sh [REPOSITORY]   (default: this one)
set -euo pipefail
repo="$(cd "${1:-$(dirname "$0")/../..}" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "check_readme_commands: FAIL: $*" >&2; exit 1; }
step() { echo "== $*" >&2; }

clone="$work/vornak"
mkdir "$clone"
git -C "$repo" ls-files -z | tar -C "$repo" --null -T - --ignore-failed-read -cf - | tar -C "$clone" -xf -
cd "$clone"
# No display: the demo runs on its own virtual one. A compiler cache, when there is one,
# serves this copy as it serves the repository.
unset DISPLAY WAYLAND_DISPLAY BUILD_DIR
if command -v ccache >/dev/null; then
  export CMAKE_ARGS="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache ${CMAKE_ARGS:-}"
  export CCACHE_BASEDIR="$clone" CCACHE_NOHASHDIR=1
fi
cached() { sed -n "s/^$1:BOOL=//p" build/CMakeCache.txt; }

step "scripts/package_check.sh before any build says what to run"
if out="$(bash scripts/package_check.sh 2>&1)"; then fail "package_check.sh passed without a build"; fi
[[ "$out" == *"run bash scripts/demo.sh or bash scripts/setup.sh first"* ]] ||
  fail "package_check.sh without a build does not say which command to run first: $out"

step "bash scripts/demo.sh"
# The demo passes its arguments to the program: --version ends it once it is built.
bash scripts/demo.sh --version >"$work/demo.out" 2>"$work/demo.err" || { tail -20 "$work/demo.err" >&2; fail "demo.sh"; }
version="$(tail -n 1 "$work/demo.out")"
[[ "$version" == "vornak "* ]] || fail "demo.sh --version printed: $version"

step "cmake --install build after the demo"
cmake --install build --prefix "$work/prefix" >/dev/null || fail "cmake --install build"
for f in bin/vornak share/applications/org.vornak.Vornak.desktop share/man/man1/vornak.1.gz \
         share/icons/hicolor/48x48/apps/vornak.png share/metainfo/org.vornak.Vornak.metainfo.xml; do
  [ -f "$work/prefix/$f" ] || fail "cmake --install after the demo did not write $f"
done

step "cpack -G DEB after the demo"
(cd build && cpack -G DEB -B "$work/deb" >/dev/null) || fail "cpack -G DEB"
ls "$work"/deb/vornak_*.deb >/dev/null || fail "cpack -G DEB wrote no package"

step "scripts/package_check.sh after the demo"
bash scripts/package_check.sh >"$work/check.log" 2>&1 || { tail -20 "$work/check.log" >&2; fail "package_check.sh"; }

step "scripts/bench.sh after the demo, in the demo's build"
BUILD_DIR=build bash scripts/bench.sh bench_install >"$work/bench.log" 2>&1 ||
  { tail -20 "$work/bench.log" >&2; fail "bench.sh"; }
grep -q "bench_install" build/bench/logs/figures.tsv || fail "bench.sh printed no figure of bench_install"
[ "$(cached VORNAK_PACKAGING)" = ON ] || fail "bench.sh turned the demo build's package off"

step "bash scripts/demo.sh after the test command's set-up keeps its tests and package"
# setup.sh's configuration (its build is what the test command runs next).
cmake -S . -B build -DVORNAK_BUILD_TESTS=ON -DVORNAK_PACKAGING=ON ${CMAKE_ARGS:-} >/dev/null
tests_before="$(ctest --test-dir build -N | tail -1)"
bash scripts/demo.sh --version >/dev/null 2>"$work/demo.err" || { cat "$work/demo.err" >&2; fail "demo.sh again"; }
[ "$(cached VORNAK_BUILD_TESTS)" = ON ] || fail "demo.sh turned the tests off"
[ "$(cached VORNAK_PACKAGING)" = ON ] || fail "demo.sh turned the package off"
[ "$(ctest --test-dir build -N | tail -1)" = "$tests_before" ] || fail "demo.sh changed the tests CTest knows"
echo "check_readme_commands: every script and command works after either README command, and neither undoes the other's build"
