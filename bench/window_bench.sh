#!/usr/bin/env bash
# The window at the engine's speed: Preview (against `corvasta-cli --dry-run`), Replace All,
# Undo and Redo of `fooBar42` over the 20,000-file tree, in the real window (offscreen, or
# under Xvfb with --xvfb) and with corvasta-cli, each on a fresh copy of the same tree;
# prints the medians and the window-to-CLI ratio of each (the aim: at most 1.3), the
# window's time counted to the end of everything the step made it do (the folder tree, the
# log, the journal) beside the time its command took, what the preview listed and held,
# then what a log of 200,000 lines costs in the window.
# Usage: bench/window_bench.sh [--xvfb] [--no-build]   (REPS, default 3; BENCH_WORK;
# WINDOW_BENCH_STEPS=replace,undo times only those steps in the window)
set -euo pipefail

REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$REPO/build}
WORK=${BENCH_WORK:-$REPO/bench/out/window}
REPS=${REPS:-3}
SEARCH=fooBar42
REPLACEMENT=bazQux7
xvfb=0
build=1
for arg in "$@"; do
  case $arg in
    --xvfb) xvfb=1 ;;
    --no-build) build=0 ;;
    *) echo "usage: bench/window_bench.sh [--xvfb] [--no-build]" >&2; exit 2 ;;
  esac
done

if [ "$build" = 1 ]; then
  cmake --build "$BUILD_DIR" --target make_corpus window_bench corvasta-cli -j 2 >/dev/null
fi
CLI=$BUILD_DIR/src/cli/corvasta-cli
WINDOW=$BUILD_DIR/bench/window_bench
mkdir -p "$WORK"
[ -d "$WORK/tree" ] || "$BUILD_DIR/bench/make_corpus" tree "$WORK/tree" >/dev/null

# Each program gets settings and an undo journal of its own, empty at the start.
isolated() {
  local home="$WORK/home"
  rm -rf "$home" && mkdir -p "$home"
  HOME=$home XDG_CONFIG_HOME=$home/config XDG_STATE_HOME=$home/state LC_ALL=C.UTF-8 "$@"
}

fresh_copy() { rm -rf "$WORK/run" && cp -r "$WORK/tree" "$WORK/run" && sync; }

seconds() {  # seconds COMMAND...: wall time of the command, its output dropped
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}

median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# The CLI's counterpart of each window step; a step without one is printed alone.
declare -A cli_args=(
  [preview]="--dry-run -R -s $SEARCH -r $REPLACEMENT $WORK/run"
  [replace]="-R -s $SEARCH -r $REPLACEMENT $WORK/run"
  [undo]="--undo"
  [redo]="--redo"
)
declare -A cli window command
steps=""  # in the order the window ran them

if [ "$xvfb" = 1 ]; then
  window_run() { xvfb-run -a -s "-screen 0 1280x1024x24" "$WINDOW" "$@"; }
else
  window_run() { QT_QPA_PLATFORM=offscreen "$WINDOW" "$@"; }
fi

log_report=""
for rep in $(seq "$REPS"); do
  fresh_copy
  home="$WORK/home"; rm -rf "$home"; mkdir -p "$home"
  export HOME=$home XDG_CONFIG_HOME=$home/config XDG_STATE_HOME=$home/state LC_ALL=C.UTF-8
  for step in preview replace undo redo; do
    # shellcheck disable=SC2086  # the arguments are words
    cli[$step]+="$(seconds "$CLI" ${cli_args[$step]}) "
  done
  "$CLI" --delete-undo-files >/dev/null

  fresh_copy
  rm -rf "$home"; mkdir -p "$home"
  out=$(window_run "$WORK/run" "$SEARCH" "$REPLACEMENT" "$WORK/log.txt")
  # Every step the window timed prints "<step>_s" (to the end of its work) and
  # "<step>_command_s" (until its command returned).
  for step in $(awk '/^[a-z_]+_command_s / { sub(/_command_s$/, "", $1); print $1 }' <<<"$out"); do
    [ "$rep" = 1 ] && steps+="$step "
    window[$step]+="$(awk -v k="${step}_s" '$1 == k { print $2 }' <<<"$out") "
    command[$step]+="$(awk -v k="${step}_command_s" '$1 == k { print $2 }' <<<"$out") "
  done
  log_report=$(grep -E '^(log_|preview_[a-z_]+ |folders_)' <<<"$out" | grep -Ev '^preview_(command_)?s ' || true)
done

median_of() { tr ' ' '\n' <<<"$1" | grep . | median; }

echo "window_s: from the key press until the window has done everything the step made it do;"
echo "command_s: until the command returned (the rest is the folder tree, the log, the update pass)"
printf '%-13s %10s %10s %8s %10s\n' step cli_s window_s ratio command_s
for step in $steps; do
  w=$(median_of "${window[$step]}")
  k=$(median_of "${command[$step]}")
  if [ -n "${cli[$step]:-}" ]; then
    c=$(median_of "${cli[$step]}")
    printf '%-13s %10.3f %10.3f %8.2f %10.3f\n' "$step" "$c" "$w" "$(echo "$w / $c" | bc -l)" "$k"
  else
    printf '%-13s %10s %10.3f %8s %10.3f\n' "$step" - "$w" - "$k"
  fi
done
echo "$log_report"

# The History tab over ten runs of about 20,000 files each: ten common words, each replaced
# in nearly every file of a copy of the tree by corvasta-cli, then the tab filled (Ctrl+8)
# and a file's changes shown (Down), in the window alone.
fresh_copy
home="$WORK/home"; rm -rf "$home"; mkdir -p "$home"
export HOME=$home XDG_CONFIG_HOME=$home/config XDG_STATE_HOME=$home/state LC_ALL=C.UTF-8
for word in the and of to a in is it that with; do
  "$CLI" -R -w -c -s "$word" -r "${word}_" "$WORK/run" >/dev/null
done
"$CLI" --history | awk '{ files += $7 } END { printf "history of %d runs, %d files changed in all\n", NR, files }'
declare -A history
for rep in $(seq "$REPS"); do
  out=$(WINDOW_BENCH_KEEP_HISTORY=1 WINDOW_BENCH_STEPS=history_fill,history_show \
    window_run "$WORK/run" "$SEARCH" "$REPLACEMENT" 2>/dev/null)
  for step in history_fill history_show; do
    history[$step]+="$(awk -v k="${step}_s" '$1 == k { print $2 }' <<<"$out") "
  done
  history_counts=$(grep -E '^history_(runs|files) ' <<<"$out" || true)
done
"$CLI" --delete-undo-files >/dev/null
echo "$history_counts"
printf 'history_fill_s %.3f (aim: under 0.3)\nhistory_show_s %.3f (aim: under 0.2)\n' \
  "$(median_of "${history[history_fill]}")" "$(median_of "${history[history_show]}")"
rm -rf "$WORK/run" "$WORK/home"
