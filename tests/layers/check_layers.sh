#!/usr/bin/env bash
# Fails when a file of the toolkit-free core includes a toolkit or back-end header, or a
# header of a layer above it. The linker cannot catch this: the system headers of Qt,
# OpenAL Soft, libsndfile and SDL2 sit on the default include path.
# Usage: check_layers.sh SRC_DIR
set -uo pipefail
src="${1:?source folder}"
core=(platform loader editor audio input)
forbidden='^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"](Q[A-Za-z]*|Qt[A-Za-z]*/|AL/|sndfile|SDL|SDL2/|backends/|gui/|app/)'
status=0
for area in "${core[@]}"; do
  [ -d "$src/$area" ] || { echo "missing core folder $src/$area" >&2; status=1; continue; }
  while IFS= read -r hit; do
    echo "core file includes a toolkit, back-end or upper-layer header: $hit" >&2
    status=1
  done < <(grep -rnE --include='*.h' --include='*.cpp' --include='*.in' "$forbidden" "$src/$area")
done
[ "$status" -eq 0 ] && echo "layers ok: ${core[*]} include no toolkit or back-end header"
exit "$status"
