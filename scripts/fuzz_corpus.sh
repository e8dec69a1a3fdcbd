#!/usr/bin/env bash
# Replays each fuzz target's seed corpus (fuzz/corpus/<target>/) once, no fuzzing:
# part of the test command, so a seed that once crashed stays fixed.
set -euo pipefail
cd "$(dirname "$0")/.."
source fuzz/common.sh
build_fuzzers
passed=0 failed=0
for t in "${FUZZ_TARGETS[@]}"; do
  log="$FUZZ_DIR/corpus_$t.log"
  if "$FUZZ_DIR/fuzz/fuzz_$t" -runs=0 -timeout=30 "fuzz/corpus/$t" >"$log" 2>&1; then
    echo "fuzz corpus $t: $(find "fuzz/corpus/$t" -type f | wc -l) inputs, ok"
    passed=$((passed + 1))
  else
    echo "fuzz corpus $t: FAILED" >&2
    tail -40 "$log" >&2
    failed=$((failed + 1))
  fi
done
echo "fuzz corpora replayed: $passed of ${#FUZZ_TARGETS[@]} targets clean"
((failed == 0))
