# Sourced by scripts/fuzz.sh and scripts/fuzz_corpus.sh.
FUZZ_DIR="${FUZZ_DIR:-${BUILD_DIR:-build}-fuzz}"
FUZZ_TARGETS=(profile options recording archive settings backup_manifest sound_set_manifest)
# Longest input per target, sized to its format: a profile is a few dozen short lines,
# an options file a few hundred, a recording a few chunks and a few hundred frames, an
# archive a profile, a manifest and seven such recordings; a settings file, a backup
# manifest and a sound set manifest a few dozen lines.
declare -A FUZZ_MAX_LEN=([profile]=1024 [options]=16384 [recording]=8192 [archive]=32768 [settings]=2048
                         [backup_manifest]=4096 [sound_set_manifest]=4096)
export ALSOFT_DRIVERS=null
# OpenAL Soft keeps its device list until exit; the sanitizers' own reports still stop a run.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

build_fuzzers() {
  bash scripts/setup.sh --install program tests sanitizers
  # No integer comparison tracing: it cost the options target half its speed in
  # per-byte line-end tests, and the keys and magic strings the targets look for are
  # found through libFuzzer's memcmp/strstr hooks and the dictionaries anyway.
  CC=clang-14 CXX=clang++-14 cmake -S . -B "$FUZZ_DIR" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      -DVORNAK_FUZZ=ON -DVORNAK_BUILD_GUI=OFF -DCMAKE_CXX_FLAGS="-fno-sanitize-coverage=trace-cmp" >/dev/null
  local t
  for t in "${FUZZ_TARGETS[@]}"; do
    cmake --build "$FUZZ_DIR" -j"${JOBS:-$(nproc)}" --target "fuzz_$t" >/dev/null
  done
}
