#!/usr/bin/env bash
# Replace All benchmark: times `corvasta-cli -R` against `find | xargs sed -i` and
# `find | xargs perl -pi` (and `sd`, `rg -l | xargs sed -i` when they are installed) on
# identical fresh copies of generated corpora, for a literal and a regular expression.
# See bench/README.md. Usage: bench/replace_bench.sh [--big] [--corpora a,c] [--tools LIST]
#                                                     [--no-build] [--clean]
set -euo pipefail

REPO=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
BUILD_DIR=${BUILD_DIR:-$REPO/build-bench}
WORK=${BENCH_WORK:-$REPO/bench/out}
REPS=${REPS:-3}
JOBS=${JOBS:-2}
BENCH_LOCALE=${BENCH_LOCALE:-C.UTF-8}
BIG_MIB=${BIG_MIB:-1024}
PROSE_MB=${PROSE_MB:-52}
BIG_EXPRS=${BIG_EXPRS:-lit re}  # the large file: literal and regular expression, matching case
CORVASTA=${CORVASTA_CLI:-$BUILD_DIR/src/cli/corvasta-cli}

corpora=(a c)
only_tools=""
exprs=(lit re lit-i re-i)
build=1
clean=0

usage() {
  cat <<'EOF'
usage: bench/replace_bench.sh [OPTIONS]
  --big            also run corpus (b), one 1 GiB file (needs about 10 GiB free)
  --corpora LIST   comma-separated subset of a,b,c (default a,c; --big adds b)
  --tools LIST     comma-separated subset of corvasta,corvasta-auto,sed,perl,sd,rg+sed
  --exprs LIST     comma-separated subset of lit,re,lit-i,re-i (default all: literal and
                   regular expression, matching case and ignoring it)
  --no-build       use the binaries already in BUILD_DIR
  --clean          delete the generated corpora when done
environment: REPS (default 3), BENCH_WORK (work folder, default bench/out), PROSE_MB (52),
  BIG_EXPRS (expressions run on corpus b, default "lit re"),
  BUILD_DIR (default build-bench), CORVASTA_CLI (binary to test), JOBS (default 2),
  BENCH_LOCALE (locale of every tool, default C.UTF-8), BIG_MIB (size of corpus b, 1024)
EOF
}

while [ $# -gt 0 ]; do
  case $1 in
    --big) corpora=(a b c) ;;
    --corpora) shift; IFS=, read -r -a corpora <<<"${1:?--corpora needs a list}" ;;
    --tools) shift; only_tools=",${1:?--tools needs a list},";;
    --exprs) shift; IFS=, read -r -a exprs <<<"${1:?--exprs needs a list}" ;;
    --no-build) build=0 ;;
    --clean) clean=1 ;;
    -h|--help) usage; exit 0 ;;
    *) usage >&2; exit 2 ;;
  esac
  shift
done
for c in "${corpora[@]}"; do
  case $c in a|b|c) ;; *) echo "unknown corpus '$c' (a, b or c)" >&2; exit 2 ;; esac
done
[[ $REPS =~ ^[1-9][0-9]*$ ]] || { echo "REPS must be a positive number" >&2; exit 2; }

say() { printf '%s\n' "$*" >&2; }

# --- requirements --------------------------------------------------------------------------
# GNU time reports each run's peak resident memory. It is needed by this benchmark only.
if [ ! -x /usr/bin/time ]; then
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    say "Installing GNU time (Debian package 'time')"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q time >/dev/null \
      || { apt-get update -q >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -q time >/dev/null; }
  else
    say "GNU time is missing: sudo apt-get install time"; exit 1
  fi
fi
# sd and ripgrep are compared against; they are installed for the benchmark only.
for pkg in sd:sd rg:ripgrep; do
  if ! command -v "${pkg%%:*}" >/dev/null && [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    say "Installing ${pkg#*:} (Debian package, for comparison only)"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${pkg#*:}" >/dev/null 2>&1 \
      || { apt-get update -q >/dev/null 2>&1 && DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${pkg#*:}" >/dev/null 2>&1; } \
      || say "could not install ${pkg#*:}; it is left out"
  fi
done
normalized() { tr '[:upper:]' '[:lower:]' | sed 's/utf-8/utf8/'; }
if [ "$BENCH_LOCALE" != C ] && [ "$BENCH_LOCALE" != POSIX ] \
    && ! locale -a 2>/dev/null | normalized | grep -qxF "$(normalized <<<"$BENCH_LOCALE")"; then
  say "locale $BENCH_LOCALE is not available; using C (sed's \\w then matches ASCII only)"
  BENCH_LOCALE=C
fi
export LC_ALL=$BENCH_LOCALE

# --- build ---------------------------------------------------------------------------------
MAKE_CORPUS=$BUILD_DIR/bench/make_corpus
if [ $build -eq 1 ]; then
  [ -x "$REPO/scripts/install-deps" ] && "$REPO/scripts/install-deps" >&2
  if [ ! -f "$BUILD_DIR/build.ninja" ] && [ ! -f "$BUILD_DIR/Makefile" ]; then
    mkdir -p "$BUILD_DIR"
    cmake -S "$REPO" -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCORVASTA_TESTS=OFF >"$BUILD_DIR/configure.log" 2>&1 \
      || { cat "$BUILD_DIR/configure.log" >&2; exit 1; }
  fi
  if ! cmake --build "$BUILD_DIR" --target make_corpus -j "$JOBS" >/dev/null 2>&1; then
    [ -x "$MAKE_CORPUS" ] || { cmake --build "$BUILD_DIR" --target make_corpus -j "$JOBS"; exit 1; }
    say "warning: make_corpus did not rebuild; using the existing binary"
  fi
  # The program may be half-written while others work on it: a failed build only marks
  # corvasta as unavailable.
  if ! cmake --build "$BUILD_DIR" --target corvasta-cli -j "$JOBS" >"$BUILD_DIR/corvasta-cli-build.log" 2>&1; then
    say "warning: corvasta-cli did not build (see $BUILD_DIR/corvasta-cli-build.log)"
    [ -n "${CORVASTA_CLI:-}" ] || CORVASTA=""
  fi
fi
[ -x "$MAKE_CORPUS" ] || { say "no $MAKE_CORPUS (run without --no-build)"; exit 1; }

# --- tools ---------------------------------------------------------------------------------
tools=()
want() { [ -z "$only_tools" ] || [[ $only_tools == *",$1,"* ]]; }
want corvasta && tools+=(corvasta)
# The same run with each file read in its own encoding (-E auto), against corvasta's UTF-8.
want corvasta-auto && tools+=(corvasta-auto)
want sed && tools+=(sed)
want perl && tools+=(perl)
if want sd && command -v sd >/dev/null; then
  tools+=(sd)
  if sd --help 2>&1 | grep -q -- '--fixed-strings'; then SD_FIXED=-F; else SD_FIXED=-s; fi
fi
want rg+sed && command -v rg >/dev/null && tools+=(rg+sed)
[ ${#tools[@]} -gt 0 ] || { say "no tool selected"; exit 2; }

mkdir -p "$WORK"
WORK=$(cd "$WORK" && pwd)
CORPORA_DIR=$WORK/corpora
RUN_DIR=$WORK/run
META=$WORK/meta
LOGS=$WORK/logs
export TMPDIR=$WORK/tmp
# corvasta-cli keeps its settings and its undo journal there: every run starts without them,
# as a first run does, so that no run pays for the journal of the runs before it.
export XDG_CONFIG_HOME=$WORK/corvasta-config XDG_STATE_HOME=$WORK/corvasta-config/state
rm -rf "$RUN_DIR" "$META" "$LOGS" "$TMPDIR"
printf 'corpus\texpression\ttool\trun\tseconds\tpeak_kb\n' >"$WORK/raw.tsv"
mkdir -p "$CORPORA_DIR" "$RUN_DIR" "$META" "$LOGS" "$TMPDIR"

# --- corpora -------------------------------------------------------------------------------
corpus_args() {
  case $1 in
    a) echo tree "$CORPORA_DIR/a" ;;
    b) echo big "$CORPORA_DIR/b/big.txt" --mib "$BIG_MIB" ;;
    c) echo unicode "$CORPORA_DIR/c" --mb "$PROSE_MB" ;;
  esac
}
corpus_name() {
  case $1 in
    a) echo "a (ASCII, nested folders)" ;;
    b) echo "b (one large file)" ;;
    c) echo "c (UTF-8 Greek and Cyrillic)" ;;
  esac
}

# Generates a corpus unless an identical one (same generator source and arguments) exists.
generate() {
  local c=$1 stamp dir
  dir=$CORPORA_DIR/$c
  stamp="$(corpus_args "$c" | sed "s|$CORPORA_DIR/||") $(sha256sum <"$REPO/bench/make_corpus.cpp" | cut -c1-16)"
  if [ -f "$CORPORA_DIR/$c.stamp" ] && [ "$(cat "$CORPORA_DIR/$c.stamp")" = "$stamp" ] && [ -d "$dir" ]; then
    return
  fi
  if [ "$c" = b ]; then
    local free_kb
    free_kb=$(df -Pk "$WORK" | awk 'NR==2 {print $4}')
    if [ "$free_kb" -lt $((BIG_MIB * 10 * 1024)) ]; then
      say "corpus b needs about $((BIG_MIB * 10 / 1024)) GiB free in $WORK; only $((free_kb / 1024 / 1024)) GiB"; exit 1
    fi
  fi
  rm -rf "$dir" "$CORPORA_DIR/$c.stamp"
  say "generating corpus $c"
  # shellcheck disable=SC2046
  "$MAKE_CORPUS" $(corpus_args "$c") >&2
  echo "$stamp" >"$CORPORA_DIR/$c.stamp"
}

# The two expressions, as each tool writes them. `lit`: fooBar42 -> bazQux7;
# `re`: foo(\w+)42 -> ${1}X.
# `-i` variants ignore case: Corvasta's default, sed's I flag.
expr_label() {
  case $1 in
    lit) echo 'fooBar42' ;;
    re) echo 'foo(\w+)42' ;;
    lit-i) echo 'fooBar42 /i' ;;
    re-i) echo 'foo(\w+)42 /i' ;;
  esac
}

# Sets CMD, a bash script that receives the folder as $1 and CMD_ARGS as $2..., for one
# tool, expression and corpus. The single quotes are meant: bash -c and the tools expand.
# shellcheck disable=SC2016
command_for() {
  local tool=$1 expr=${2%-i} corpus=$3 icase=""
  if [ "$2" != "$expr" ]; then icase=1; fi
  local flag=g
  if [ -n "$icase" ]; then flag=gI; fi
  local sed_script=(-E "s/foo(\\w+)42/\\1X/$flag")
  if [ "$expr" = lit ]; then sed_script=("s/fooBar42/bazQux7/$flag"); fi
  case $tool in
    cat)
      CMD='find "$1" -type f -print0 | xargs -0 -r cat >/dev/null'
      CMD_ARGS=() ;;
    corvasta|corvasta-auto)
      # -c: match case, as sed and perl do without their I and i flags.
      CMD='exec "$2" -R --quiet-unchanged "${@:3}" "$1"'
      if [ "$expr" = lit ]; then CMD_ARGS=("$CORVASTA" -s fooBar42 -r bazQux7)
      else CMD_ARGS=("$CORVASTA" -x -s 'foo(\w+)42' -r '${1}X'); fi
      if [ -z "$icase" ]; then CMD_ARGS+=(-c); fi
      if [ "$tool" = corvasta-auto ]; then CMD_ARGS+=(-E auto); fi ;;
    sed)
      CMD='find "$1" -type f -print0 | xargs -0 -r sed -i "${@:2}"'
      CMD_ARGS=("${sed_script[@]}") ;;
    perl)
      # Perl reads bytes unless told to decode; on the UTF-8 corpus -CSD makes \w match
      # Greek and Cyrillic letters as the other tools do.
      CMD='find "$1" -type f -print0 | xargs -0 -r perl "${@:2}"'
      local pflag=g
      if [ -n "$icase" ]; then pflag=gi; fi
      CMD_ARGS=(-pi -e "s/fooBar42/bazQux7/$pflag")
      if [ "$expr" = re ]; then CMD_ARGS=(-pi -e "s/foo(\\w+)42/\${1}X/$pflag"); fi
      if [ "$corpus" = c ]; then CMD_ARGS=(-CSD "${CMD_ARGS[@]}"); fi ;;
    sd)
      CMD='find "$1" -type f -print0 | xargs -0 -r sd "${@:2}"'
      CMD_ARGS=("$SD_FIXED" fooBar42 bazQux7)
      if [ "$expr" = re ]; then CMD_ARGS=('foo(\w+)42' '${1}X'); fi
      if [ -n "$icase" ]; then CMD_ARGS=(-f i "${CMD_ARGS[@]}"); fi ;;
    rg+sed)
      # -uu: also hidden and git-ignored files, as find does.
      CMD='rg -uu --null -l "$2" "$3" -e "$4" "$1" | xargs -0 -r sed -i "${@:5}"'
      local rg_case=--case-sensitive
      if [ -n "$icase" ]; then rg_case=--ignore-case; fi
      CMD_ARGS=("$rg_case" --fixed-strings fooBar42 "${sed_script[@]}")
      if [ "$expr" = re ]; then CMD_ARGS=("$rg_case" --no-fixed-strings 'foo\w+42' "${sed_script[@]}"); fi ;;
  esac
}

# Runs CMD on a folder under GNU time. GNU time waits for the bash that runs the pipeline,
# and Linux reports for a process the largest peak of it and every descendant it waited
# for, so %M is the peak of the largest process of the pipeline.
# Prints "seconds peak_kb exit_status".
timed() {
  local dir=$1 log=$2 rss=$WORK/rss.$$ t0 t1 status=0
  t0=$EPOCHREALTIME
  /usr/bin/time -f %M -o "$rss" bash -c "$CMD" _ "$dir" "${CMD_ARGS[@]}" >>"$log" 2>&1 || status=$?
  t1=$EPOCHREALTIME
  echo "$(awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.3f", b - a}') $(tail -n1 "$rss" | tr -dc 0-9) $status"
  rm -f "$rss"
}

median() { sort -g | awk '{v[NR] = $1} END {if (NR == 0) exit; m = int((NR + 1) / 2);
  printf "%.3f", (NR % 2) ? v[m] : (v[m] + v[m + 1]) / 2}'; }

# Time relative to sed's in the same corpus and expression.
ratio() {
  if [ -n "$sed_median" ]; then
    awk -v t="$1" -v s="$sed_median" 'BEGIN {printf "%.2f", (s > 0) ? t / s : 0}'
  else
    echo -
  fi
}

# stat of every listed file (NUL-separated list, paths relative to the folder).
stat_list() { (cd "$1" && xargs -0 -r -a "$2" stat -c $'%n\t%i %Y.%y' 2>&1); }

# --- runs ----------------------------------------------------------------------------------
summary=()   # one line for each corpus
results=()   # lines: corpus expr tool median ratio rss untouched agrees
notes=()
printf -v started '%(%Y-%m-%d %H:%M)T' -1
load_start=$(cut -d' ' -f1 /proc/loadavg)

for c in "${corpora[@]}"; do
  generate "$c"
  pristine=$CORPORA_DIR/$c
  # Which files each expression matches, found once with grep in the same locale.
  (cd "$pristine" && find . -type f -print0 | sort -z) >"$META/$c.all"
  (cd "$pristine" && { xargs -0 -a "$META/$c.all" grep -lZF 'fooBar42' || true; }) >"$META/$c-lit.matched"
  (cd "$pristine" && { xargs -0 -a "$META/$c.all" grep -lZE 'foo\w+42' || true; }) >"$META/$c-re.matched"
  (cd "$pristine" && { xargs -0 -a "$META/$c.all" grep -ilZF 'fooBar42' || true; }) >"$META/$c-lit-i.matched"
  (cd "$pristine" && { xargs -0 -a "$META/$c.all" grep -ilZE 'foo\w+42' || true; }) >"$META/$c-re-i.matched"
  files=$(tr -dc '\0' <"$META/$c.all" | wc -c)
  size_mb=$(du -sm "$pristine" | cut -f1)
  say "corpus $c: $files files, $size_mb MB"
  summary+=("$(corpus_name "$c"): $files files, $size_mb MB on disk, $(tr -dc '\0' <"$META/$c-lit.matched" | wc -c) with matches")

  corpus_exprs=("${exprs[@]}")
  if [ "$c" = b ]; then
    read -r -a corpus_exprs <<<"$BIG_EXPRS"
  fi
  for e in "${corpus_exprs[@]}"; do
    # Files without a match: every file minus the matched ones.
    comm -z -23 "$META/$c.all" <(sort -z "$META/$c-$e.matched") >"$META/$c-$e.unmatched"
    nmatched=$(tr -dc '\0' <"$META/$c-$e.matched" | wc -c)
    nunmatched=$(tr -dc '\0' <"$META/$c-$e.unmatched" | wc -c)
    (cd "$pristine" && xargs -0 -r -a "$META/$c-$e.matched" sha256sum) >"$META/$c-$e.pristine.sums"
    say "  $(expr_label $e): $nmatched files match"

    cat_times=()
    declare -A tool_median=() tool_rss=() tool_untouched=() tool_status=()
    for tool in "${tools[@]}"; do
      log=$LOGS/$c-$e-$tool.log
      : >"$log"
      if [[ $tool == corvasta* ]] && { [ -z "$CORVASTA" ] || [ ! -x "$CORVASTA" ]; }; then
        tool_status[$tool]="unavailable"; continue
      fi
      times=(); peak=0; untouched=yes; status=ok
      for ((rep = 1; rep <= REPS; rep++)); do
        copy=$RUN_DIR/$c
        rm -rf "$copy" "$TMPDIR" "$XDG_CONFIG_HOME" && mkdir -p "$TMPDIR"
        cp -a "$pristine" "$copy"
        sync  # the copy's writes are not part of any tool's time
        CMD_ARGS=(); command_for cat "$e" "$c"
        read -r secs _ _ < <(timed "$copy" "$LOGS/cat.log")
        cat_times+=("$secs")
        printf '%s\t%s\tcat\t%s\t%s\t-\n' "$c" "$e" "$rep" "$secs" >>"$WORK/raw.tsv"
        stat_list "$copy" "$META/$c-$e.unmatched" >"$META/before"
        command_for "$tool" "$e" "$c"
        echo "--- run $rep" >>"$log"
        read -r secs kb rc < <(timed "$copy" "$log")
        if [ "$rc" != 0 ]; then
          if grep -q 'not yet available' "$log"; then status="unavailable"
          else status="failed (exit $rc)"; notes+=("$c $(expr_label $e) $tool: exit $rc, see $log"); fi
          break
        fi
        times+=("$secs")
        printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$c" "$e" "$tool" "$rep" "$secs" "$kb" >>"$WORK/raw.tsv"
        [ "${kb:-0}" -gt "$peak" ] && peak=$kb
        stat_list "$copy" "$META/$c-$e.unmatched" >"$META/after"
        cmp -s "$META/before" "$META/after" || untouched=no
        if [ $rep -eq 1 ]; then
          (cd "$copy" && xargs -0 -r -a "$META/$c-$e.matched" sha256sum 2>&1) >"$META/$c-$e-$tool.sums"
          same=$(comm -12 <(sort "$META/$c-$e.pristine.sums") <(sort "$META/$c-$e-$tool.sums") | wc -l)
          [ "$same" -gt 0 ] && notes+=("$c $(expr_label $e) $tool: $same of $nmatched matched files left unchanged")
          # Files the tool added or removed, other than corvasta's backups and .hidden lists.
          stray=$(comm -3 <(cd "$pristine" && find . -type f | sort) \
                          <(cd "$copy" && find . -type f | sort) \
                  | { if [[ $tool == corvasta* ]]; then grep -Ev '(-00|/\.hidden)$' || true; else cat; fi; } | wc -l)
          [ "$stray" -gt 0 ] && notes+=("$c $(expr_label $e) $tool: $stray files added or removed")
          leftover=$(find "$TMPDIR" -mindepth 1 | wc -l)
          [ "$leftover" -gt 0 ] && notes+=("$c $(expr_label $e) $tool: left $leftover entries in TMPDIR")
        fi
      done
      rm -rf "${RUN_DIR:?}/$c"
      tool_status[$tool]=$status
      [ "$status" = ok ] || continue
      tool_median[$tool]=$(printf '%s\n' "${times[@]}" | median)
      tool_rss[$tool]=$peak
      [ "$nunmatched" -eq 0 ] && untouched="n/a"
      tool_untouched[$tool]=$untouched
    done

    # Agreement: the largest group of tools with identical matched files wins (a tie goes
    # to the group with sed); its members agree, the others do not.
    declare -A digest=() group_size=()
    for tool in "${!tool_median[@]}"; do
      digest[$tool]=$(sha256sum <"$META/$c-$e-$tool.sums" | cut -c1-16)
      group_size[${digest[$tool]}]=$(( ${group_size[${digest[$tool]}]:-0} + 1 ))
    done
    best=""
    for tool in sed "${tools[@]}"; do
      [ -n "${digest[$tool]:-}" ] || continue
      if [ -z "$best" ] || [ "${group_size[${digest[$tool]}]}" -gt "${group_size[$best]}" ]; then
        best=${digest[$tool]}
      fi
    done

    floor=$(printf '%s\n' "${cat_times[@]}" | median)
    sed_median=${tool_median[sed]:-}
    [ -n "$floor" ] && results+=("$c|$(expr_label $e)|cat (read floor)|$floor|$(ratio "$floor")|-|-|-")
    for tool in "${tools[@]}"; do
      if [ "${tool_status[$tool]}" != ok ]; then
        results+=("$c|$(expr_label $e)|$tool|${tool_status[$tool]}|-|-|-|-")
        continue
      fi
      agrees=yes
      [ "${#digest[@]}" -lt 2 ] && agrees="-"
      [ "${digest[$tool]}" = "$best" ] || agrees=no
      if [ "$agrees" = no ]; then
        ref=""
        for t in sed "${tools[@]}"; do
          if [ "${digest[$t]:-}" = "$best" ]; then ref=$t; break; fi
        done
        first=$(diff <(sort -k2 "$META/$c-$e-$ref.sums") <(sort -k2 "$META/$c-$e-$tool.sums") \
                | awk '/^>/ {print $3; exit}') || true
        notes+=("$c $(expr_label $e) $tool: differs from $ref, first in $first")
      fi
      results+=("$c|$(expr_label $e)|$tool|${tool_median[$tool]}|$(ratio "${tool_median[$tool]}")|$(awk -v k="${tool_rss[$tool]}" 'BEGIN {printf "%.1f", k / 1024}')|${tool_untouched[$tool]}|$agrees")
    done
    unset digest group_size tool_median tool_rss tool_untouched tool_status
  done
done

# --- report --------------------------------------------------------------------------------
report() {
  echo "Replace All benchmark, $started, $(nproc) cores, REPS=$REPS, LC_ALL=$BENCH_LOCALE"
  echo "sed: $(sed --version | head -n1); perl: $(perl -e 'printf "%vd", $^V')"
  echo "load average (1 min) at start $load_start, at end $(cut -d' ' -f1 /proc/loadavg)"
  printf 'corpus %s\n' "${summary[@]}"
  echo "median wall seconds of $REPS runs, each on a fresh warm copy; vs sed = time / sed's time"
  echo
  printf '%-6s %-11s %-17s %11s %7s %8s %10s %7s\n' corpus expression tool 'median s' 'vs sed' \
    'RSS MB' 'unmatched' 'output'
  printf '%-6s %-11s %-17s %11s %7s %8s %10s %7s\n' '' '' '' '' '' '' untouched agrees
  for line in "${results[@]}"; do
    IFS='|' read -r c ex tool med rat rss unt agr <<<"$line"
    printf '%-6s %-11s %-17s %11s %7s %8s %10s %7s\n' "$c" "$ex" "$tool" "$med" "$rat" "$rss" "$unt" "$agr"
  done
  # The same figures side by side: one row per corpus and expression, the tools across.
  echo
  echo "side by side (median s; peak memory of the largest process in MB)"
  printf '%-6s %-15s %9s %9s %9s %9s %9s %10s %9s\n' corpus expression corvasta 'sed -i' sd 'rg|sed' \
    'corv/sed' 'corv peak' 'sed peak'
  declare -A cell=() peak=()
  local order=()
  for line in "${results[@]}"; do
    IFS='|' read -r c ex tool med rat rss unt agr <<<"$line"
    key="$c|$ex"
    [[ " ${order[*]} " == *" $key "* ]] || order+=("$key")
    cell[$key|$tool]=$med
    peak[$key|$tool]=$rss
    [ "$tool" = corvasta ] && cell[$key|ratio]=$rat
  done
  for key in "${order[@]}"; do
    IFS='|' read -r c ex <<<"$key"
    printf '%-6s %-15s %9s %9s %9s %9s %9s %10s %9s\n' "$c" "$ex" "${cell[$key|corvasta]:--}" \
      "${cell[$key|sed]:--}" "${cell[$key|sd]:--}" "${cell[$key|rg+sed]:--}" "${cell[$key|ratio]:--}" \
      "${peak[$key|corvasta]:--}" "${peak[$key|sed]:--}"
  done
  if [[ " ${tools[*]} " == *" corvasta-auto "* ]]; then
    echo
    echo "each file in its own encoding (-E auto) against UTF-8: corvasta-auto / corvasta (aim: at most 1.05)"
    for key in "${order[@]}"; do
      IFS='|' read -r c ex <<<"$key"
      printf '%-6s %-15s %9s %9s %6s\n' "$c" "$ex" "${cell[$key|corvasta-auto]:--}" "${cell[$key|corvasta]:--}" \
        "$(awk -v a="${cell[$key|corvasta-auto]:-0}" -v u="${cell[$key|corvasta]:-0}" \
             'BEGIN {if (a > 0 && u > 0) printf "%.3f", a / u; else print "-"}')"
    done
  fi
  if [ ${#notes[@]} -gt 0 ]; then
    echo
    printf 'note: %s\n' "${notes[@]}"
  fi
}
report | tee "$WORK/last-results.txt"

rm -rf "$RUN_DIR" "$TMPDIR"
if [ $clean -eq 1 ]; then
  rm -rf "$CORPORA_DIR"
fi
