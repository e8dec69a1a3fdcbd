#!/usr/bin/env bash
# Installs and builds what the demo needs (the program and the demo folder writer, not the
# tests), writes the demo simulator folder into demo-sim/ and opens the Loader on it.
# Ctrl+C ends it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --demo
BUILD_DIR="${BUILD_DIR:-build}"
"$BUILD_DIR"/vornak_make_demo --replace demo-sim
# A settings folder of the demo's own: the folder the window program remembers for the
# user (~/.config/Vornak) is never replaced by the demo's.
mkdir -p "$BUILD_DIR/demo-config"
export XDG_CONFIG_HOME="$(cd "$BUILD_DIR/demo-config" && pwd)"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Opening the Loader on demo-sim/. Close it, or press Ctrl+C here, to end the demo." >&2
  exec "$BUILD_DIR"/vornak --sim-folder demo-sim "$@"
fi

# No display: a virtual one of our own, in a session of its own, so that Ctrl+C reaches the
# program (which then ends cleanly) and not the display under it.
# A machine without a display rarely has sound either: OpenAL Soft's silent real-time
# output lets the Editor open.
export ALSOFT_DRIVERS="${ALSOFT_DRIVERS:-null}"
displayfd="$(mktemp)"
setsid Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$displayfd" >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; rm -f "$displayfd"' EXIT
for _ in $(seq 100); do
  [ -s "$displayfd" ] && break
  sleep 0.1
done
if [ ! -s "$displayfd" ]; then
  echo "No display found, and Xvfb could not start one." >&2
  exit 1
fi
export DISPLAY=":$(head -n1 "$displayfd")"
echo "No display found: the Loader runs on a virtual display ($DISPLAY), where nothing is visible." >&2
echo "Press Ctrl+C to end it." >&2
"$BUILD_DIR"/vornak --sim-folder demo-sim "$@"
