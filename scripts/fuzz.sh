#!/usr/bin/env bash
# Fuzzes each libFuzzer target for a while (FUZZ_SECONDS, default 60) and prints how many
# inputs each ran and what it found. New inputs go to build-fuzz/work/<target>/ (copy the
# interesting ones into fuzz/corpus/<target>/); crashes to build-fuzz/artifacts/.
# Usage: bash scripts/fuzz.sh [target...]   (targets: profile options recording)
set -euo pipefail
cd "$(dirname "$0")/.."
source fuzz/common.sh

SECONDS_EACH="${FUZZ_SECONDS:-60}"
targets=("$@")
((${#targets[@]})) || targets=("${FUZZ_TARGETS[@]}")
build_fuzzers

mkdir -p "$FUZZ_DIR/artifacts"
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$FUZZ_DIR/work/$t"
  # One process per target, all at once: they share nothing.
  "$FUZZ_DIR/fuzz/fuzz_$t" -max_total_time="$SECONDS_EACH" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
      -dict="fuzz/$t.dict" -artifact_prefix="$FUZZ_DIR/artifacts/$t-" "$FUZZ_DIR/work/$t" "fuzz/corpus/$t" \
      >"$FUZZ_DIR/fuzz_$t.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do wait "${pids[$i]}" || status=1; done

printf '\n%-10s %12s %10s %8s  %s\n' target executions exec/s corpus found
for t in "${targets[@]}"; do
  log="$FUZZ_DIR/fuzz_$t.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  corpus=$(find "$FUZZ_DIR/work/$t" -type f | wc -l)
  found=$(grep -m1 -E '^(==[0-9]+==ERROR|SUMMARY|.*property failed)' "$log" || true)
  printf '%-10s %12s %10s %8s  %s\n' "$t" "${runs:-?}" "${rate:-?}" "$corpus" "${found:-nothing}"
done
if ((status)); then
  echo "A fuzzer stopped on a finding; its input is in $FUZZ_DIR/artifacts/ and its log in $FUZZ_DIR/fuzz_<target>.log" >&2
fi
exit "$status"
