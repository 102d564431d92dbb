#!/usr/bin/env bash
# The window at the engine's speed: Preview (against `corvasta-cli --dry-run`), Replace All,
# Undo and Redo of `fooBar42` over the 20,000-file tree, in the real window (offscreen, or
# under Xvfb with --xvfb) and with corvasta-cli, each on a fresh copy of the same tree;
# prints the medians and the window-to-CLI ratio of each (the preview's aim: at most 1.3),
# what the preview listed and held, then what a log of 200,000 lines costs in the window.
# Usage: bench/window_bench.sh [--xvfb] [--no-build]   (REPS, default 3; BENCH_WORK)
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

declare -A cli window
phases="preview replace undo redo"
for phase in $phases; do cli[$phase]=""; window[$phase]=""; done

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
  cli[preview]+="$(seconds "$CLI" --dry-run -R -s "$SEARCH" -r "$REPLACEMENT" "$WORK/run") "
  cli[replace]+="$(seconds "$CLI" -R -s "$SEARCH" -r "$REPLACEMENT" "$WORK/run") "
  cli[undo]+="$(seconds "$CLI" --undo) "
  cli[redo]+="$(seconds "$CLI" --redo) "
  "$CLI" --delete-undo-files >/dev/null

  fresh_copy
  rm -rf "$home"; mkdir -p "$home"
  out=$(window_run "$WORK/run" "$SEARCH" "$REPLACEMENT" "$WORK/log.txt")
  for phase in $phases; do
    window[$phase]+="$(awk -v k="${phase}_s" '$1 == k { print $2 }' <<<"$out") "
  done
  log_report=$(grep -E '^(log_|preview_[a-z_]+ )' <<<"$out" | grep -v '^preview_s ')
done

printf '%-8s %10s %10s %8s\n' phase cli_s window_s ratio
for phase in $phases; do
  c=$(tr ' ' '\n' <<<"${cli[$phase]}" | grep . | median)
  w=$(tr ' ' '\n' <<<"${window[$phase]}" | grep . | median)
  printf '%-8s %10.3f %10.3f %8.2f\n' "$phase" "$c" "$w" "$(echo "$w / $c" | bc -l)"
done
echo "$log_report"
rm -rf "$WORK/run" "$WORK/home"
