#!/usr/bin/env bash
# Fuzzes each libFuzzer target for a while and prints, per target, the executions,
# exec/s, edges (cov) and features (ft) at the end, the corpus size and what it found.
# All targets run at once, each in FUZZ_JOBS processes (default 1) that share one work
# corpus, for FUZZ_SECONDS (default 60). --long is the deep run: 1800 s, 2 processes
# per target. New inputs go to build-fuzz/work/<target>/; FUZZ_MERGE=1 then merges them,
# minimised, into fuzz/corpus/<target>/. Crashes go to build-fuzz/artifacts/.
# Usage: bash scripts/fuzz.sh [--long] [target...]   (targets: profile options recording archive settings
#        backup_manifest sound_set_manifest)
set -euo pipefail
cd "$(dirname "$0")/.."
source fuzz/common.sh

if [[ "${1:-}" == --long ]]; then
  shift
  : "${FUZZ_SECONDS:=1800}" "${FUZZ_JOBS:=2}"
fi
SECONDS_EACH="${FUZZ_SECONDS:-60}"
JOBS="${FUZZ_JOBS:-1}"
targets=("$@")
((${#targets[@]})) || targets=("${FUZZ_TARGETS[@]}")
build_fuzzers

mkdir -p "$FUZZ_DIR/artifacts"
rm -f "$FUZZ_DIR"/fuzz_*.log
pids=()
for t in "${targets[@]}"; do
  mkdir -p "$FUZZ_DIR/work/$t"
  # The processes of a target share nothing but the work corpus, which each reloads.
  for ((j = 1; j <= JOBS; ++j)); do
    "$FUZZ_DIR/fuzz/fuzz_$t" -max_total_time="$SECONDS_EACH" -print_final_stats=1 -timeout=10 -rss_limit_mb=2048 \
        -max_len="${FUZZ_MAX_LEN[$t]}" -dict="fuzz/$t.dict" -artifact_prefix="$FUZZ_DIR/artifacts/$t-" \
        -seed="$j" "$FUZZ_DIR/work/$t" "fuzz/corpus/$t" >"$FUZZ_DIR/fuzz_$t.$j.log" 2>&1 &
    pids+=($!)
  done
done
status=0
for pid in "${pids[@]}"; do wait "$pid" || status=1; done

if [[ "${FUZZ_MERGE:-0}" == 1 && $status == 0 ]]; then
  for t in "${targets[@]}"; do
    # Only inputs that add coverage to what fuzz/corpus/<target>/ already has come in.
    "$FUZZ_DIR/fuzz/fuzz_$t" -merge=1 -max_len="${FUZZ_MAX_LEN[$t]}" -timeout=10 \
        "fuzz/corpus/$t" "$FUZZ_DIR/work/$t" >"$FUZZ_DIR/merge_$t.log" 2>&1 || status=1
  done
fi

printf '\n%-10s %5s %12s %9s %6s %7s %7s  %s\n' target procs executions exec/s cov ft corpus found
for t in "${targets[@]}"; do
  runs=0 rate=0 cov=0 ft=0 corp=0 found=""
  for log in "$FUZZ_DIR/fuzz_$t".*.log; do
    runs=$((runs + $(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1 | grep . || echo 0)))
    rate=$((rate + $(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1 | grep . || echo 0)))
    # The last status line: "#N  REDUCE|NEW|pulse|DONE  cov: X ft: Y corp: Z/..."; the
    # processes share a corpus, so the widest of them stands for the target.
    last=$(grep -E '^#[0-9]+.*cov: ' "$log" | tail -1 || true)
    c=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last"); ((${c:-0} > cov)) && cov=$c
    f=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last"); ((${f:-0} > ft)) && ft=$f
    p=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$last"); ((${p:-0} > corp)) && corp=$p
    [[ -n "$found" ]] || found=$(grep -m1 -E '^(==[0-9]+==ERROR|SUMMARY|.*property failed)' "$log" || true)
  done
  printf '%-10s %5s %12s %9s %6s %7s %7s  %s\n' "$t" "$JOBS" "$runs" "$rate" "$cov" "$ft" "$corp" "${found:-nothing}"
done
if ((status)); then
  echo "A fuzzer stopped on a finding; its input is in $FUZZ_DIR/artifacts/ and its log in $FUZZ_DIR/fuzz_<target>.<process>.log" >&2
fi
exit "$status"
