#!/usr/bin/env bash
# The whole test suite again under AddressSanitizer and UndefinedBehaviorSanitizer
# (build-asan/, gcc). Any sanitizer report fails the test that triggered it.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${ASAN_BUILD_DIR:-${BUILD_DIR:-build}-asan}"
bash scripts/setup.sh --install program package checks tests
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Debug -DVORNAK_SANITIZE=ON \
      -DVORNAK_TEST_TIMEOUT=180 -DVORNAK_WIDE_TEST_TIMEOUT=720 ${CMAKE_ARGS:-} >/dev/null
cmake --build "$BUILD_DIR" -j"${JOBS:-$(nproc)}" >/dev/null

supp="$PWD/tests/sanitizer"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1:check_initialization_order=1"
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$supp/ubsan.supp"
export QT_QPA_PLATFORM=offscreen ALSOFT_DRIVERS=null
ctest --test-dir "$BUILD_DIR" --output-on-failure -j"$(nproc)" --timeout 180
