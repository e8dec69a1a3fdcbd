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

# file (relative to src/; a leading + makes it new) | the lines added to it (\n between two)
# | what the refusal must say, when more than the file's name
cases=(
  'editor/render.cpp|#include "../gui/qt_host.h"'
  'loader/profile.cpp|#include <CLI/CLI.hpp>'
  'platform/numbers.cpp|#include "editor/mixer.h"'
  'audio/sound_bank.cpp|#include "loader/catalog.h"'
  'backends/wav_reader.cpp|#include "gui/qt_host.h"'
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
  'loader/install.cpp|#include <unknown_library.h>|includes <unknown_library.h>, which no library'
  'editor/render.cpp|#include <gui/qt_host.h>|editor may not include gui/ (<gui/qt_host.h>)'
  'editor/mixer.cpp|#include_next <AL/al.h>|editor may not include openal (AL/al.h)'
  'audio/sound_bank.cpp|  # include_next "gui/qt_host.h"|audio may not include gui/'
  'editor/grid.cpp|#define VORNAK_AUDIO_HEADER <AL/al.h>\n#include VORNAK_AUDIO_HEADER|a form the check cannot read'
  'loader/catalog.cpp|#include \\n<QWidget>|a form the check cannot read'
  'loader/profile.cpp|#include /* the toolkit */ <QWidget>|a form the check cannot read'
  '+editor/mix_table.inl|#include <AL/al.h>|editor may not include openal'
  '+input/pedal_steps.ipp|#include "../backends/sdl_controllers.h"|input may not include backends/'
  '+editor/more.tpp|#include <SDL2/SDL.h>|editor may not include sdl'
  '+render_helpers.inl|#include <string>|lies in no folder of src/'
)
for entry in "${cases[@]}"; do
  file="${entry%%|*}"
  rest="${entry#*|}"
  line="${rest%%|*}"
  said=""
  [[ "$rest" == *"|"* ]] && said="${rest#*|}"
  new=0
  [[ "$file" == +* ]] && { new=1; file="${file#+}"; }
  if ((!new)) && [ ! -f "$copy/$file" ]; then
    echo "FAIL: no file src/$file to add '$line' to" >&2
    failures=1
    continue
  fi
  ((new)) || cp "$copy/$file" "$scratch/kept"
  printf '%s\n' "${line//\\n/$'\n'}" >> "$copy/$file"
  if check; then
    echo "FAIL: the check lets src/$file include: $line" >&2
    failures=1
  elif ! grep -qF "src/$file" "$scratch/err"; then
    echo "FAIL: the check refuses '$line' in src/$file without naming the file:" >&2
    cat "$scratch/err" >&2
    failures=1
  elif [ -n "$said" ] && ! grep -qF -- "$said" "$scratch/err"; then
    echo "FAIL: the check refuses '$line' in src/$file without saying: $said" >&2
    cat "$scratch/err" >&2
    failures=1
  fi
  if ((new)); then rm "$copy/$file"; else cp "$scratch/kept" "$copy/$file"; fi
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
