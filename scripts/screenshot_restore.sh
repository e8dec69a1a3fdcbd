#!/usr/bin/env bash
# Renders the Loader's "Restore a Backup" dialog into docs/restore.png (offscreen), on a
# demo folder where the first car was installed, then the second, then the first again,
# and then its latest backup restored.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD_DIR="${BUILD_DIR:-build}"
work="$(mktemp -d "${TMPDIR:-/tmp}/vornak-restore-shot.XXXXXX")"
trap 'rm -rf "$work"' EXIT
"$BUILD_DIR"/vornak_make_demo "$work/sim" >/dev/null
for car in 0 1 0; do
  "$BUILD_DIR"/vornak install --mod 0 --car "$car" --sim-folder "$work/sim" >/dev/null
  sleep 1  # a second apart, so the times in the list differ
done
"$BUILD_DIR"/vornak restore --mod 0 --car 0 --sim-folder "$work/sim" >/dev/null
QT_QPA_PLATFORM=offscreen "$BUILD_DIR"/screenshots/loader_shot "$work/sim" docs/restore.png restore
