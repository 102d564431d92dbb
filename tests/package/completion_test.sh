#!/usr/bin/env bash
# Runs corvasta-cli's bash completion as bash would for a few command lines and checks what it
# offers. Usage: completion_test.sh COMPLETION_FILE CORVASTA_CLI
set -u
completion_file=$1 program=$(realpath "$2")
# shellcheck source=/dev/null
source "$completion_file"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/alpha" "$scratch/alpha two" "$scratch/beta"
touch "$scratch/almanac.txt"
cd "$scratch" || exit 1

failures=0
# expect OFFERS WORD...: completing after the words (the last one is the word at the cursor)
# offers OFFERS, sorted and joined by "|".
expect() {
  local expected=$1
  shift
  COMP_WORDS=("$program" "$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _corvasta_cli "$program" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  local got
  got=$(printf '%s\n' "${COMPREPLY[@]}" | sort | paste -sd '|')
  if [[ $got != "$expected" ]]; then
    printf 'completing [%s]: expected [%s], got [%s]\n' "$*" "$expected" "$got"
    failures=$((failures + 1))
  fi
}

# Options, read from --help.
expect "--dry-run" --dry
expect "--encoding" -s x --enc
expect "--list-encodings" --list
expect "--no-dot-newline|--no-dot-null" --no-d
expect "--version" --vers
# Encoding names after -E and --encoding (also as --encoding=), quoted when they hold blanks.
expect "UTF-16|UTF-16BE|UTF-16LE" -E UTF-1
expect "auto" -E au
expect "iso-8859-15" --fallback-encoding iso-8859-15
expect 'DOS\ \(OEM\)' --encoding DOS
expect "KOI8-R" --encoding = KOI
expect "windows-1250|windows-1251|windows-1252|windows-1253|windows-1254|windows-1255|windows-1256|windows-1257|windows-1258" -E windows-125
# The values of the options that take a word; nothing for free text.
expect "extended" --syntax e
expect "always|auto" --color a
expect "" -s al
# Folders, and only folders, for the FOLDER operands.
expect "alpha|alpha two" -s x -r y al
expect "alpha|alpha two|beta" -R -s x ""

# The runs' numbers after --show, from --history: none in an empty history.
export XDG_STATE_HOME="$scratch/state" XDG_CONFIG_HOME="$scratch/config"
expect "" --show ""
printf 'x\n' > "$scratch/beta/a.txt"
"$program" -s x -r y "$scratch/beta" > /dev/null
"$program" -s y -r z "$scratch/beta" > /dev/null
expect "1|2" --show ""

# Every name that -E takes is offered.
count=$("$program" --list-encodings | wc -l)
expect "$("$program" --list-encodings | while IFS= read -r n; do printf '%q\n' "$n"; done | sort | paste -sd '|')" -E ""
if [[ $count -lt 60 ]]; then
  echo "corvasta-cli --list-encodings listed only $count names"
  failures=$((failures + 1))
fi

# Registered for the program's name.
if [[ $(complete -p corvasta-cli) != "complete -F _corvasta_cli corvasta-cli" ]]; then
  echo "the completion is not registered for corvasta-cli"
  failures=$((failures + 1))
fi
[[ $failures -eq 0 ]] && echo "bash completion: every case passed"
exit $((failures != 0))
