#!/usr/bin/env bash
# Sets everything up and runs every test: the whole suite, headless.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export QT_QPA_PLATFORM=offscreen ALSOFT_DRIVERS=null
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j"$(nproc)" --timeout 60
bash scripts/package_check.sh
# The scripts and the install and package commands after either README command, in a clean
# copy of the repository (it builds the program there again).
bash tests/scripts/check_readme_commands.sh
# The same suite under AddressSanitizer and UndefinedBehaviorSanitizer, then every fuzz
# target over its seed corpus.
bash scripts/test_sanitize.sh
bash scripts/fuzz_corpus.sh
# A short breadth run over damaged demo folders under the same sanitizer build, and the
# breadth checker's own test.
BREADTH_SEED=1 bash scripts/breadth.sh --short
python3 tools/breadth/test_breadth.py
