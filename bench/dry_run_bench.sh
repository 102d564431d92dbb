#!/usr/bin/env bash
# Dry run against Replace All on one long line: a file of LINE_MB megabytes (default 10)
# without a line break, holding MATCHES matches (default 500,000). The dry run's diff must
# cost time in proportion to what it shows, so its time should stay a small multiple of
# the real run's, however long the line. Prints both medians and their ratio.
# Usage: bench/dry_run_bench.sh [corvasta-cli]   (default: build/src/cli/corvasta-cli)
set -euo pipefail

REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
CLI=${1:-${CORVASTA_CLI:-$REPO/build/src/cli/corvasta-cli}}
LINE_MB=${LINE_MB:-10}
MATCHES=${MATCHES:-500000}
REPS=${REPS:-3}
WORK=${BENCH_WORK:-$REPO/bench/out}/dry-run
[ -x "$CLI" ] || { echo "no $CLI (build corvasta-cli first)" >&2; exit 1; }

mkdir -p "$WORK"
export XDG_CONFIG_HOME=$WORK/config XDG_STATE_HOME=$WORK/config/state LC_ALL=C.UTF-8
pristine=$WORK/line.txt
# Matches spread evenly over one line: "colour" and filler up to the size asked for.
python3 - "$pristine" "$LINE_MB" "$MATCHES" <<'PY'
import sys
path, mb, matches = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
size = mb * 1000 * 1000
gap = max(size // matches - len("colour"), 1)
unit = "colour" + ("x" * (gap - 1)) + " "
with open(path, "w") as out:
    out.write((unit * matches)[:max(size, len(unit) * matches)])
PY
echo "file: $(stat -c %s "$pristine") bytes, one line, $(grep -o colour "$pristine" | wc -l) matches"

median() { sort -g | awk '{v[NR] = $1} END {m = int((NR + 1) / 2); printf "%.3f", (NR % 2) ? v[m] : (v[m] + v[m + 1]) / 2}'; }
seconds() {
  local t0 t1
  t0=$EPOCHREALTIME
  "$@" >/dev/null 2>&1 || true  # exit 0 replaced, 1 unchanged
  t1=$EPOCHREALTIME
  awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.3f", b - a}'
}

dry=() real=()
for ((rep = 1; rep <= REPS; rep++)); do
  rm -rf "$WORK/run" "$WORK/config" && mkdir -p "$WORK/run" && cp "$pristine" "$WORK/run/line.txt"
  dry+=("$(seconds "$CLI" --dry-run -s colour -r hue "$WORK/run")")
  real+=("$(seconds "$CLI" -s colour -r hue "$WORK/run")")
done
d=$(printf '%s\n' "${dry[@]}" | median)
r=$(printf '%s\n' "${real[@]}" | median)
echo "median of $REPS: dry run ${d}s, Replace All ${r}s, ratio $(awk -v a="$d" -v b="$r" 'BEGIN {printf "%.2f", (b > 0) ? a / b : 0}')"
rm -rf "$WORK/run"
