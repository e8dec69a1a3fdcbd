#!/usr/bin/env bash
# Renders the sound file picker on the demo folder (offscreen): docs/picker.png as it
# opens, docs/picker_chosen.png with a file chosen by the arrow keys.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD_DIR="${BUILD_DIR:-build}"
"$BUILD_DIR"/vornak_make_demo --replace demo-sim
export QT_QPA_PLATFORM=offscreen
"$BUILD_DIR"/screenshots/picker_shot demo-sim docs/picker.png opened
"$BUILD_DIR"/screenshots/picker_shot demo-sim docs/picker_chosen.png chosen
