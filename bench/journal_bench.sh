#!/usr/bin/env bash
# What a full undo history costs a run: one 20,000-file tree (corpus a of make_corpus,
# 2,000 files holding fooBar42) that keeps its backups from run to run. Nine runs of
# `-R -c -s fooBar42 -r fooBar42` change the same 2,000 files each time and are journaled;
# the tenth is then timed twice on identical copies of that tree (nine backups beside each
# changed file): next to the nine journaled runs, and with an empty journal. A one-file run
# and --history are timed the same two ways. Last, one run over 200,000 small files (20,000
# matching) against its dry run, for peak memory.
# Prints the medians of REPS runs (default 5), the peaks and the ratios. The machine should
# be quiet: other work on its cores shows in the times.
# Usage: bench/journal_bench.sh   (after building corvasta-cli and make_corpus in build/)
set -euo pipefail

REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
CLI=${CORVASTA_CLI:-$REPO/build/src/cli/corvasta-cli}
MAKE_CORPUS=${MAKE_CORPUS:-$REPO/build/bench/make_corpus}
REPS=${REPS:-5}
WORK=${BENCH_WORK:-$REPO/bench/out}/journal
[ -x "$CLI" ] || { echo "no $CLI (build corvasta-cli first)" >&2; exit 1; }
[ -x "$MAKE_CORPUS" ] || { echo "no $MAKE_CORPUS (cmake --build build --target make_corpus)" >&2; exit 1; }
[ -x /usr/bin/time ] || { echo "peak memory needs GNU time (Debian package time)" >&2; exit 1; }
export LC_ALL=C.UTF-8 XDG_CONFIG_HOME=$WORK/config
mkdir -p "$WORK"

median() { sort -g | awk '{v[NR] = $1} END {m = int((NR + 1) / 2); printf "%.3f", (NR % 2) ? v[m] : (v[m] + v[m + 1]) / 2}'; }
# Runs corvasta-cli with the journal in the state folder given; prints "seconds peak-MB".
measure() {
  local state=$1
  shift
  XDG_STATE_HOME=$state /usr/bin/time -f "%e %M" -o "$WORK/time.out" "$CLI" "$@" >/dev/null 2>&1 || true
  awk '{printf "%s %.1f", $1, $2 / 1024}' "$WORK/time.out"
}
fresh_copy() { rm -rf "$2" && cp -a "$1" "$2" && sync; }

corpus=$WORK/corpus-20k
[ -d "$corpus" ] || "$MAKE_CORPUS" tree "$corpus" --files 20000 >/dev/null
run=(-R -c -s fooBar42 -r fooBar42)

# Nine journaled runs, kept as the starting point of every timed tenth run.
if [ ! -d "$WORK/tree-9" ]; then
  fresh_copy "$corpus" "$WORK/tree-9"
  rm -rf "$WORK/state-9"
  for ((i = 1; i <= 9; i++)); do measure "$WORK/state-9" "${run[@]}" "$WORK/tree-9" >/dev/null; done
fi
echo "journal after nine runs: $(du -sk "$WORK/state-9" | cut -f1) KB;" \
  "$(find "$WORK/tree-9" -name '*-0[0-8]' | wc -l) backups in the tree"

declare -A times peaks
record() {  # name "seconds peak"
  times[$1]+="${2% *} "
  local peak=${2#* }
  if [ -z "${peaks[$1]:-}" ] || awk -v a="$peak" -v b="${peaks[$1]}" 'BEGIN {exit !(a > b)}'; then peaks[$1]=$peak; fi
}
for ((rep = 1; rep <= REPS; rep++)); do
  for journal in full empty; do
    fresh_copy "$WORK/tree-9" "$WORK/tree"
    rm -rf "$WORK/state"
    if [ "$journal" = full ]; then cp -a "$WORK/state-9" "$WORK/state"; else mkdir -p "$WORK/state"; fi
    cp -a "$WORK/state" "$WORK/state-before"
    record "tenth-$journal" "$(measure "$WORK/state" "${run[@]}" "$WORK/tree")"
    # Next to the same nine runs (or none): --history, then a run over one file.
    record "history-$journal" "$(measure "$WORK/state-before" --history)"
    rm -rf "$WORK/one" && mkdir -p "$WORK/one" && printf 'fooBar42\n' >"$WORK/one/x.txt"
    record "one-file-$journal" "$(measure "$WORK/state-before" -c -s fooBar42 -r fooBar42 "$WORK/one")"
    rm -rf "$WORK/state-before"
  done
done

big=$WORK/corpus-200k
[ -d "$big" ] || "$MAKE_CORPUS" tree "$big" --files 200000 --folders 2000 --mb 100 >/dev/null
for ((rep = 1; rep <= REPS; rep++)); do
  fresh_copy "$big" "$WORK/big"
  rm -rf "$WORK/state" && mkdir -p "$WORK/state"
  record big-dry-run "$(measure "$WORK/state" --dry-run "${run[@]}" "$WORK/big")"
  record big-run "$(measure "$WORK/state" "${run[@]}" "$WORK/big")"
done
rm -rf "$WORK/tree" "$WORK/big" "$WORK/state" "$WORK/one"

printf '%-18s %10s %10s\n' "" "median s" "peak MB"
for name in tenth-full tenth-empty one-file-full one-file-empty history-full history-empty big-run big-dry-run; do
  printf '%-18s %10s %10s\n' "$name" "$(printf '%s\n' ${times[$name]} | median)" "${peaks[$name]}"
done
ratio() { awk -v a="$(printf '%s\n' ${times[$1]} | median)" -v b="$(printf '%s\n' ${times[$2]} | median)" \
  'BEGIN {printf "%.2f", (b > 0) ? a / b : 0}'; }
echo "tenth run, full journal / empty journal: $(ratio tenth-full tenth-empty) (at most 1.10)"
echo "one-file run, full / empty: $(ratio one-file-full one-file-empty); --history, full / empty: $(ratio history-full history-empty)"
echo "200,000 files, peak of the run / peak of its dry run:" \
  "$(awk -v a="${peaks[big-run]}" -v b="${peaks[big-dry-run]}" 'BEGIN {printf "%.2f", a / b}') (at most 1.5)"
