#!/usr/bin/env bash
# Crash-safety soak: kills `vornak install` (every other round with --delete-exe), then
# `vornak restore`, with SIGKILL at random moments, at least 500 times each, on a copy of the
# demo folder; after each kill it checks every rewritten file against its old bytes and the
# new ones the rules give (worked out by the soak, not by the tool), that every listed backup
# is complete and that a restore of the latest one brings back the state it recorded, the
# executable included, and that the next run removes every temporary file the kill left (the
# soak removes none).
# Usage: bash scripts/soak.sh [kills] [seed]     (kills of each; defaults: 500, time-based)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build-hard}"
bash scripts/setup.sh --install program package tests
# The same build and settings as scripts/bench.sh.
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNAK_BUILD_TESTS=ON ${CMAKE_ARGS:-} >/dev/null
cmake --build "$BUILD_DIR" -j"${JOBS:-$(nproc)}" --target vornak vornak_make_demo >/dev/null
work="$(mktemp -d "${TMPDIR:-/tmp}/vornak-soak.XXXXXX")"
trap 'rm -rf "$work"' EXIT
python3 tools/soak/soak.py "$BUILD_DIR/vornak" "$BUILD_DIR/vornak_make_demo" "$work/run" \
    --kills "${1:-500}" --restore-kills "${1:-500}" ${2:+--seed "$2"}
