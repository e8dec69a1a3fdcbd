#!/usr/bin/env bash
# Sets everything up, writes the demo simulator folder and opens the Loader on it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
BUILD_DIR="${BUILD_DIR:-build}"
"$BUILD_DIR"/vornak_make_demo demo-sim
# A settings folder of the demo's own: the folder the window program remembers for the
# user (~/.config/Vornak) is never replaced by the demo's.
mkdir -p "$BUILD_DIR/demo-config"
export XDG_CONFIG_HOME="$(cd "$BUILD_DIR/demo-config" && pwd)"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running under xvfb-run (nothing will be visible)." >&2
  # A machine without a display rarely has sound either: use OpenAL Soft's silent
  # real-time output so the Editor still opens.
  export ALSOFT_DRIVERS="${ALSOFT_DRIVERS:-null}"
  exec xvfb-run -a "$BUILD_DIR"/vornak --sim-folder demo-sim "$@"
fi
exec "$BUILD_DIR"/vornak --sim-folder demo-sim "$@"
