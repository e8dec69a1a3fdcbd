#!/usr/bin/env bash
# Builds (RelWithDebInfo, build-hard/) and runs every benchmark in bench/, then prints one
# table of their figures, each beside its reference. Figures are medians of several runs
# (each benchmark says how many); they are printed, never asserted.
# Every benchmark prints its figures as lines "BENCH<TAB>measure<TAB>value<TAB>unit
# <TAB>reference<TAB>reference value<TAB>runs"; its whole output is kept in
# build-hard/bench/logs/.
# Usage: bash scripts/bench.sh [bench_name...]   (default: all of them)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --install program package tests
BUILD_DIR="${BUILD_DIR:-build-hard}"
# The benchmarks are built with the tests; whatever else the build has it keeps.
cmake -S . -B "$BUILD_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORNAK_BUILD_TESTS=ON ${CMAKE_ARGS:-} >/dev/null
cmake --build "$BUILD_DIR" -j"${JOBS:-$(nproc)}" --target vornak_benchmarks >/dev/null
export QT_QPA_PLATFORM=offscreen ALSOFT_DRIVERS=null SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"

logs="$BUILD_DIR/bench/logs"
mkdir -p "$logs"
figures="$logs/figures.tsv"
: >"$figures"
for exe in "$BUILD_DIR"/bench/bench_*; do
  [ -f "$exe" ] && [ -x "$exe" ] || continue
  name="$(basename "$exe")"
  if (($#)) && [[ " $* " != *" $name "* ]]; then continue; fi
  echo "== $name" >&2
  # /usr/bin/time gives the benchmark process's own peak memory (KB) as its last line.
  if ! /usr/bin/time -f "PEAK_KB %M" "$exe" >"$logs/$name.log" 2>"$logs/$name.err"; then
    echo "$name failed; see $logs/$name.log and $logs/$name.err" >&2
    printf 'BENCH\t%s\tfailed\t\t\t\t\n' "$name" >>"$figures"
    continue
  fi
  grep '^BENCH' "$logs/$name.log" | sed "s/^BENCH/$name/" >>"$figures" || true
  # The preview benchmark measures the editor's own peak while it previews; this is the
  # whole benchmark's, its set-up included. (bench_startup reports its children's own.)
  if [ "$name" = bench_preview ]; then
    peak=$(sed -n 's/^PEAK_KB //p' "$logs/$name.err" | tail -1)
    printf '%s\tpeak memory, the whole preview benchmark\t%s\tMB\tLoader start-up\t%s\t1\n' "$name" \
        "$(awk -v kb="$peak" 'BEGIN { printf "%.1f", kb / 1024 }')" PREVIEW_REF >>"$figures"
  fi
done

# The preview's peak memory beside the Loader start-up's, when both ran.
loader_mb=$(awk -F'\t' '$2 == "peak memory, start-up to the Loader" { print $3 }' "$figures")
sed -i "s/PREVIEW_REF/${loader_mb:-}/; s/\tLoader start-up\t\t/\t\t\t/" "$figures"

echo
awk -F'\t' '
  function num(v) { return v ~ /^-?[0-9.]+$/ }
  BEGIN {
    printf "%-58s %16s   %-28s %14s %8s  %s\n", "measure", "value", "reference", "ref. value", "ratio", "runs"
    printf "%-58s %16s   %-28s %14s %8s  %s\n", "-------", "-----", "---------", "----------", "-----", "----"
  }
  {
    unit = $4; ref_value = ""; ratio = ""
    if ($5 != "") ref_value = $6 " " unit
    if (num($3) && num($6) && $6 + 0 != 0) ratio = sprintf("%.2fx", $3 / $6)
    printf "%-58s %16s   %-28s %14s %8s  %s\n", substr($2, 1, 58), $3 " " unit, substr($5, 1, 28), ref_value, ratio, $7
  }' "$figures"
echo
echo "(ratio = value / reference; per-benchmark output in $logs/)"
