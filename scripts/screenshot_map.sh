#!/usr/bin/env bash
# Renders the editor window with its RPM map on the demo folder (offscreen):
# docs/editor_map.png idle and docs/editor_map_slider.png during a slider preview
# (needle and meters showing, off throttle, Snd5's ENABLE box cleared).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD_DIR="${BUILD_DIR:-build}"
"$BUILD_DIR"/vornak_make_demo --replace demo-sim
export QT_QPA_PLATFORM=offscreen SDL_VIDEODRIVER=dummy ALSOFT_DRIVERS="${ALSOFT_DRIVERS:-null}"
"$BUILD_DIR"/screenshots/map_shot demo-sim docs/editor_map.png idle
"$BUILD_DIR"/screenshots/map_shot demo-sim docs/editor_map_slider.png slider
