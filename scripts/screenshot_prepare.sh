#!/usr/bin/env bash
# Renders the Editor's preparation of recordings (offscreen) on a copy of the demo folder
# whose first car holds engines of known speeds: docs/editor_prepare.png with the bands
# proposed from the recordings dashed on the RPM map, and docs/prepare_tuned.png, one
# recording's loop seam before and after Tune and Loop.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD_DIR="${BUILD_DIR:-build}"
"$BUILD_DIR"/vornak_make_demo --replace demo-sim-prepare
export QT_QPA_PLATFORM=offscreen SDL_VIDEODRIVER=dummy ALSOFT_DRIVERS="${ALSOFT_DRIVERS:-null}"
"$BUILD_DIR"/screenshots/prepare_shot demo-sim-prepare docs/editor_prepare.png docs/prepare_tuned.png
