#!/usr/bin/env bash
# Renders the editor window on the demo folder (offscreen): docs/editor.png idle,
# docs/editor_slider.png during a slider preview and docs/editor_pedal.png during a
# pedal preview driven by a virtual joystick, and docs/editor_ab.png during a slider
# preview of an A/B comparison.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD_DIR="${BUILD_DIR:-build}"
"$BUILD_DIR"/vornak_make_demo --replace demo-sim
export QT_QPA_PLATFORM=offscreen SDL_VIDEODRIVER=dummy
"$BUILD_DIR"/screenshots/editor_shot demo-sim docs/editor.png idle
"$BUILD_DIR"/screenshots/editor_shot demo-sim docs/editor_slider.png slider
"$BUILD_DIR"/screenshots/editor_shot demo-sim docs/editor_pedal.png pedal
"$BUILD_DIR"/screenshots/editor_shot demo-sim docs/editor_ab.png ab
