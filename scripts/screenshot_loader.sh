#!/usr/bin/env bash
# Renders the Loader window on the demo folder into docs/loader.png (offscreen).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
./build/vornak_make_demo demo-sim
QT_QPA_PLATFORM=offscreen ./build/screenshots/loader_shot demo-sim docs/loader.png
