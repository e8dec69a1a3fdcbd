#!/usr/bin/env bash
# The window program's window, on a real X server (Xvfb), has the class the menu entry's
# StartupWMClass names, so a desktop groups it under its menu entry's icon.
# Usage: check_wm_class.sh VORNAK MAKE_DEMO DESKTOP_FILE
set -uo pipefail
vornak="$1"
make_demo="$2"
desktop="$3"
work="$(mktemp -d)"
pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

wanted="$(sed -n 's/^StartupWMClass=//p' "$desktop")"
[ -n "$wanted" ] || fail "$desktop has no StartupWMClass"
"$make_demo" "$work/sim" >/dev/null || fail "the demo folder could not be written"
# The program, its X server and its settings of its own; the class is read off the server.
cat > "$work/run.sh" <<'INNER'
"$1" --sim-folder "$2" 2>"$3/err" &
program=$!
for _ in $(seq 200); do
  for id in $(xwininfo -root -children 2>/dev/null | sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p'); do
    class="$(xprop -id "$id" WM_CLASS 2>/dev/null | sed -n 's/^WM_CLASS(STRING) = //p')"
    [ -n "$class" ] && { echo "$class" > "$3/class"; kill "$program"; wait "$program"; exit 0; }
  done
  sleep 0.1
done
kill "$program"
exit 1
INNER
env -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb HOME="$work" XDG_CONFIG_HOME="$work/config" \
  xvfb-run -a -s "-screen 0 1280x1024x24" bash "$work/run.sh" "$vornak" "$work/sim" "$work" &
pid=$!
wait "$pid"
status=$?
pid=""
[ "$status" -eq 0 ] || fail "no window with a class appeared within 20 s: $(cat "$work/err" 2>/dev/null)"
class="$(cat "$work/class")"
# WM_CLASS is "instance", "class"; the desktop matches the class.
[[ "$class" == *", \"$wanted\"" ]] || fail "the window's WM_CLASS is $class; the menu entry says StartupWMClass=$wanted"
echo "the window's WM_CLASS is $class, as StartupWMClass=$wanted says"
