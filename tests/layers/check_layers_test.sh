#!/usr/bin/env bash
# The layer check catches each forbidden include, one at a time, in a scratch copy of
# src/, naming the file; and passes on the untouched copy.
# Usage: check_layers_test.sh SRC_DIR
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
src="${1:?source folder}"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
cp -r "$src" "$scratch/src"
copy="$scratch/src"

failures=0
check() { bash "$here/check_layers.sh" "$copy" >"$scratch/out" 2>"$scratch/err"; }

if ! check; then
  echo "FAIL: the check refuses the untouched copy of src/:" >&2
  cat "$scratch/err" >&2
  failures=1
fi

# file (relative to src/) | the line added to it
cases=(
  'editor/render.cpp|#include "../gui/qt_host.h"'
  'loader/profile.cpp|#include <CLI/CLI.hpp>'
  'platform/numbers.cpp|#include "editor/mixer.h"'
  'audio/sound_bank.cpp|#include "loader/catalog.h"'
  'backends/openal_wav.cpp|#include "gui/qt_host.h"'
  'gui/qt_host.cpp|#include "app/cli.h"'
  'loader/catalog.cpp|#include <QWidget>'
  'editor/mixer.cpp|#include <AL/al.h>'
  'backends/sweep_render.h|#include "editor/render.h"'
  'editor/preview.h|  #  include <gtest/gtest.h>'
  'input/pedal_input.cpp|#include <gmock/gmock.h>'
  'platform/numbers.cpp|#include <openssl/evp.h>'
  'audio/recording_check.cpp|#include <SDL.h>'
  'backends/sdl_controllers.cpp|#include <QString>'
  'gui/rpm_map_widget.cpp|#include <CLI/CLI.hpp>'
  'loader/options_lines.cpp|#include "./../backends/openal_device.h"'
  'editor/grid.cpp|#include "../../tests/support/temp_dir.h"'
  'input/pedal_input.cpp|#include <ebur128.h>'
  'loader/install.cpp|#include <unknown_library.h>'
)
for entry in "${cases[@]}"; do
  file="${entry%%|*}"
  line="${entry#*|}"
  if [ ! -f "$copy/$file" ]; then
    echo "FAIL: no file src/$file to add '$line' to" >&2
    failures=1
    continue
  fi
  cp "$copy/$file" "$scratch/kept"
  printf '%s\n' "$line" >> "$copy/$file"
  if check; then
    echo "FAIL: the check lets src/$file include: $line" >&2
    failures=1
  elif ! grep -qF "src/$file:" "$scratch/err"; then
    echo "FAIL: the check refuses '$line' in src/$file without naming the file:" >&2
    cat "$scratch/err" >&2
    failures=1
  fi
  cp "$scratch/kept" "$copy/$file"
done

# A folder the table has no row for is a layer no one decided on.
mkdir "$copy/extras" && echo '#include <string>' > "$copy/extras/more.cpp"
if check || ! grep -qF "src/extras" "$scratch/err"; then
  echo "FAIL: the check accepts a folder of src/ that the table does not name" >&2
  failures=1
fi
rm -rf "$copy/extras"

if ! check; then
  echo "FAIL: the check refuses the copy after each case was taken back:" >&2
  cat "$scratch/err" >&2
  failures=1
fi
[ "$failures" -eq 0 ] && echo "the layer check refuses each of ${#cases[@]} forbidden includes and passes on src/ as it is"
exit "$failures"
