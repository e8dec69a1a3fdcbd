#!/usr/bin/env bash
# Breadth run of every subcommand over damaged demo folders, under ASan and UBSan: each
# case copies a demo folder (plain or mixed-case), applies one to a few random mutations
# (damaged bytes, names, line ends, case twins, missing files, folders, links, FIFOs,
# stale temporary files and locks, damaged backup stores) and runs list, backups, check,
# render, restore and install (each with and without --dry-run, install with and without
# --delete-exe). It flags sanitizer reports, signals, hangs, exit statuses outside 0..2
# (0..3 for check), writes outside the folder, dry runs that promise what the operation does not do,
# restores that do not give back the state before the install, and any answer other than the
# rules' own, worked out by the checker without the tool: the recordings the profile names in
# snd0..6.wav, the profile and the options file the rules give, the executable --delete-exe
# deletes, the check's flags on recordings made with known faults (tools/breadth/breadth.py
# says exactly what). It prints the counts and each kind of finding with its replay
# command; the recipes go to build-breadth/findings/. Exit status 1 when anything was flagged.
# Usage: bash scripts/breadth.sh [minutes]        (default 1)
#        bash scripts/breadth.sh --short          (about 20 seconds)
#        bash scripts/breadth.sh --replay FILE    (one finding's case again; its folders are kept)
# Environment: ASAN_BUILD_DIR (the sanitizer build, as scripts/test_sanitize.sh names it),
# BREADTH_SEED, BREADTH_JOBS, BREADTH_TIMEOUT (seconds a run may take, default 60).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${ASAN_BUILD_DIR:-${BUILD_DIR:-build}-asan}"
bash scripts/setup.sh --install program package tests
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=Debug -DVORNAK_SANITIZE=ON ${CMAKE_ARGS:-} >/dev/null
cmake --build "$BUILD_DIR" -j"${JOBS:-$(nproc)}" --target vornak vornak_make_demo >/dev/null

args=()
case "${1:-}" in
  --short) args+=(--seconds 15 --timeout "${BREADTH_TIMEOUT:-10}") ;;
  --replay) args+=(--replay "${2:?--replay needs a recipe file}") ;;
  "") args+=(--minutes 1) ;;
  *) args+=(--minutes "$1") ;;
esac
[[ "${1:-}" == --short ]] || args+=(--timeout "${BREADTH_TIMEOUT:-60}")
python3 tools/breadth/breadth.py "$BUILD_DIR/vornak" "$BUILD_DIR/vornak_make_demo" "${args[@]}" \
    ${BREADTH_SEED:+--seed "$BREADTH_SEED"} ${BREADTH_JOBS:+--jobs "$BREADTH_JOBS"}
