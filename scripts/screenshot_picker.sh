#!/usr/bin/env bash
# Renders the sound file picker on the demo folder into docs/picker.png (offscreen).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD_DIR="${BUILD_DIR:-build}"
"$BUILD_DIR"/vornak_make_demo demo-sim
QT_QPA_PLATFORM=offscreen "$BUILD_DIR"/screenshots/picker_shot demo-sim docs/picker.png
