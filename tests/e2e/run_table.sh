#!/usr/bin/env bash
# Runs rows of a table of end-to-end cases of the real qarn binary.
#
# Usage: run_table.sh QARN TABLE [LINE]   (every row, or only the row on LINE)
#
# A row is: expected status, TAB, expected message, TAB, the arguments (one
# shell-quoted line, run from tests/e2e/). Lines starting with # are comments;
# a table holds no empty line and no ";" (CMake registers a test per line).
# The message is
#   -        no command-line error on standard error
#   ** text  a command-line error: the red "** ERROR:" line, the reset line,
#            the text, then the usage screen as usage.txt holds it (but for
#            the values it shows as defaults); standard output holds only
#            the colour reset the usage screen writes there
#   text     a line of standard error equal to text
set -u
qarn=$1
table=$2
only=${3:-}
e2e_dir=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$e2e_dir" || exit 2

esc=$'\33'
fail=0
check_row() {
  local line=$1 expected_status=$2 message=$3 args=$4 status
  eval "set -- $args"
  "$qarn" "$@" >"$work/stdout" 2>"$work/stderr" </dev/null
  status=$?
  local problem=""
  [ "$status" = "$expected_status" ] || problem="exit status $status, expected $expected_status"
  if [ "$message" = "-" ]; then
    grep -q '\*\* ERROR:' "$work/stderr" && problem="$problem; unexpected error: $(sed -n 3p "$work/stderr")"
  elif [ "${message#\*\* }" != "$message" ]; then
    printf '%s\n' "$esc[31m** ERROR:" "  $esc[0m" "${message#\*\* }" >"$work/head"
    head -n 3 "$work/stderr" | cmp -s - "$work/head" || problem="$problem; error lines differ: $(sed -n 3p "$work/stderr")"
    # The usage screen shows the values of options given before the error:
    # those values are not compared.
    cmp -s <(tail -n +4 "$work/stderr" | sed 's/default [^)]*)/default)/') <(sed 's/default [^)]*)/default)/' usage.txt) ||
      problem="$problem; the usage screen does not follow"
    printf '%s\n' "$esc[0m" | cmp -s - "$work/stdout" || problem="$problem; standard output differs"
  else
    grep -Fxq -- "$message" "$work/stderr" || problem="$problem; no line \"$message\" on standard error"
  fi
  if [ -n "$problem" ]; then
    echo "line $line: qarn $args: ${problem#; }"
    fail=1
  fi
}

n=0
while IFS=$'\t' read -r expected_status message args; do
  n=$((n + 1))
  [ -n "$only" ] && [ "$n" != "$only" ] && continue
  case "$expected_status" in '#'* | '') continue ;; esac
  check_row "$n" "$expected_status" "$message" "$args"
done <"$table"
exit $fail
