#!/usr/bin/env bash
# Fuzzes each libFuzzer target for a while (FUZZ_SECONDS, default 60; the long run is
# FUZZ_SECONDS=1800) and prints, per target, the executions, exec/s, edges (cov) and
# features (ft) at the end, the corpus size and what it found. All targets run at once.
# New inputs go to build-fuzz/work/<target>/; FUZZ_MERGE=1 then merges them, minimised,
# into fuzz/corpus/<target>/. Crashes go to build-fuzz/artifacts/.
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
      -max_len="${FUZZ_MAX_LEN[$t]}" -dict="fuzz/$t.dict" -artifact_prefix="$FUZZ_DIR/artifacts/$t-" \
      "$FUZZ_DIR/work/$t" "fuzz/corpus/$t" >"$FUZZ_DIR/fuzz_$t.log" 2>&1 &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do wait "${pids[$i]}" || status=1; done

if [[ "${FUZZ_MERGE:-0}" == 1 && $status == 0 ]]; then
  for t in "${targets[@]}"; do
    # Only inputs that add coverage to what fuzz/corpus/<target>/ already has come in.
    "$FUZZ_DIR/fuzz/fuzz_$t" -merge=1 -max_len="${FUZZ_MAX_LEN[$t]}" -timeout=10 \
        "fuzz/corpus/$t" "$FUZZ_DIR/work/$t" >"$FUZZ_DIR/merge_$t.log" 2>&1 || status=1
  done
fi

printf '\n%-10s %12s %9s %6s %7s %7s  %s\n' target executions exec/s cov ft corpus found
for t in "${targets[@]}"; do
  log="$FUZZ_DIR/fuzz_$t.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
  # The last status line: "#N  REDUCE|NEW|pulse|DONE  cov: X ft: Y corp: Z/..."
  last=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -1 || true)
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corp=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$last")
  found=$(grep -m1 -E '^(==[0-9]+==ERROR|SUMMARY|.*property failed)' "$log" || true)
  printf '%-10s %12s %9s %6s %7s %7s  %s\n' "$t" "${runs:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}" \
      "${found:-nothing}"
done
if ((status)); then
  echo "A fuzzer stopped on a finding; its input is in $FUZZ_DIR/artifacts/ and its log in $FUZZ_DIR/fuzz_<target>.log" >&2
fi
exit "$status"
