#!/usr/bin/env bash
# Renders the Loader window on the demo folder into docs/loader.png (offscreen).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD_DIR="${BUILD_DIR:-build}"
"$BUILD_DIR"/vornak_make_demo --replace demo-sim
QT_QPA_PLATFORM=offscreen "$BUILD_DIR"/screenshots/loader_shot demo-sim docs/loader.png
