#!/usr/bin/env bash
# The main window over AT-SPI, as a screen reader finds it: a virtual X server, a session bus
# of its own with the accessibility bus, Corvasta with a folder ticked and a search typed
# from the keyboard, then walk_main_window.py (which makes the preview through AT-SPI).
# Usage: accessibility_test.sh CORVASTA
set -euo pipefail
program=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
mkdir -p "$work/config" "$work/state" "$work/tmp/data" "$work/runtime"
chmod 700 "$work/runtime"
# The accessibility bus puts its socket in the runtime folder: one of its own, so that two
# runs side by side never share it.
export XDG_RUNTIME_DIR=$work/runtime
printf 'colour one\n' > "$work/tmp/data/a.txt"

# A display of its own, the number chosen by the server, so that runs side by side (or one
# still ending) never meet.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
server=$!
trap 'kill $server 2>/dev/null || true; rm -rf "$work"' EXIT
read -r number < "$work/display"
export DISPLAY=:$number

inner=$(cat <<'INNER'
set -euo pipefail
program=$1 here=$2 work=$3
export XDG_CONFIG_HOME=$work/config XDG_STATE_HOME=$work/state QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
/usr/libexec/at-spi-bus-launcher --launch-immediately &
launcher=$!
"$program" -f "$work/tmp/data" &
pid=$!
trap 'kill $pid $launcher 2>/dev/null || true' EXIT
main_window() { xdotool search --onlyvisible --name '^Corvasta$' 2>/dev/null | head -n1 || true; }
for _ in $(seq 600); do
  [ -n "$(main_window)" ] && break
  sleep 0.1
done
[ -n "$(main_window)" ] || { echo "the main window did not appear"; exit 1; }
# The tip of a first start closes with Escape (it is modal), the welcome help steps aside.
tip=""
for _ in $(seq 100); do
  tip=$(xdotool search --onlyvisible --name '^Tip of the Day$' 2>/dev/null | head -n1 || true)
  [ -n "$tip" ] && break
  sleep 0.1
done
while [ -n "$tip" ] && xdotool search --onlyvisible --name '^Tip of the Day$' >/dev/null 2>&1; do
  xdotool windowfocus --sync "$tip" 2>/dev/null && xdotool key Escape
  sleep 0.1
done
for help in $(xdotool search --onlyvisible --name 'Corvasta Help' 2>/dev/null || true); do
  xdotool windowunmap "$help" 2>/dev/null || true
done
# Keys go to the main window once it has the focus.
keys() {
  for _ in $(seq 100); do
    xdotool windowfocus --sync "$(main_window)" 2>/dev/null && break
    sleep 0.1
  done
  xdotool "$@"
}
keys key ctrl+0
keys key space
keys key alt+s
keys type colour
/usr/bin/python3 "$here/walk_main_window.py"
INNER
)
dbus-run-session -- bash -c "$inner" bash "$program" "$here" "$work" 2> >(grep -v "dbus-daemon\|XDG_RUNTIME_DIR\|SpiRegistry" >&2)
