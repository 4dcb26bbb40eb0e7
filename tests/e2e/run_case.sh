#!/usr/bin/env bash
# Runs one end-to-end case of the real qarn binary and compares its output.
#
# A case is a folder holding:
#   cmd       the arguments, one shell-quoted line, run from tests/e2e/
#             (@OUT@ stands for a scratch file name, for -o)
#   run       (instead of cmd) a bash script run from tests/e2e/, for inputs
#             given through pipes: $QARN is the binary, $WORK a scratch folder
#   stdout    expected standard output, byte for byte
#   stderr    (optional) expected standard error, byte for byte; its last
#             line may be "@USAGE@" followed by an optional sed script: the
#             usage screen (the one copy in usage.txt, edited by the script
#             where options given before the error show in it) stands there
#   filter    (optional) sed script applied to standard error before comparing
#   status    (optional) expected exit status, 0 if absent
#   outfile   (optional) expected content of the @OUT@ file
#   setup     (optional) bash script run first in an empty scratch folder
#             (tests/e2e/ as its argument), making inputs too large for the
#             repository; cmd names that folder @WORK@, and the outputs are
#             compared with its path written back as @WORK@
# A third argument names a folder that receives what the run gave (stdout,
# stderr, status and out when there is one, the scratch folder's path
# written as @WORK@), for comparisons between runs.
set -u
qarn=$1
case_dir=$2
keep=${3:-}
e2e_dir=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

inputs=$work/inputs
mkdir "$inputs"
if [ -f "$case_dir/setup" ]; then
  (cd "$inputs" && bash "$case_dir/setup" "$e2e_dir") || { echo "setup failed"; exit 1; }
fi
cd "$e2e_dir" || exit 2
if [ -f "$case_dir/run" ]; then
  QARN=$qarn WORK=$work bash "$case_dir/run" >"$work/stdout" 2>"$work/stderr" </dev/null
else
  args=$(sed "s#@OUT@#$work/out#g; s#@WORK@#$inputs#g" "$case_dir/cmd")
  eval "set -- $args"
  "$qarn" "$@" >"$work/stdout" 2>"$work/stderr" </dev/null
fi
status=$?
if [ -f "$case_dir/setup" ]; then
  sed -i "s#$inputs#@WORK@#g" "$work/stdout" "$work/stderr"
fi

if [ -n "$keep" ]; then
  for file in stdout stderr out; do
    if [ -f "$work/$file" ]; then sed "s#$work#@WORK@#g" "$work/$file" >"$keep/$file" || exit 2; fi
  done
  echo "$status" >"$keep/status"
fi

expected_status=0
[ -f "$case_dir/status" ] && expected_status=$(cat "$case_dir/status")
fail=0
if [ "$status" != "$expected_status" ]; then
  echo "exit status $status, expected $expected_status"
  fail=1
fi
if ! cmp -s "$work/stdout" "$case_dir/stdout"; then
  echo "standard output differs:"
  diff "$case_dir/stdout" "$work/stdout" | head -40
  fail=1
fi
if [ -f "$case_dir/stderr" ]; then
  if [ -f "$case_dir/filter" ]; then
    sed -f "$case_dir/filter" "$work/stderr" >"$work/stderr.filtered"
  else
    cp "$work/stderr" "$work/stderr.filtered"
  fi
  expected_stderr=$case_dir/stderr
  usage_line=$(grep -n '^@USAGE@' "$case_dir/stderr" | cut -d: -f1)
  if [ -n "$usage_line" ]; then
    expected_stderr=$work/stderr.expected
    { head -n $((usage_line - 1)) "$case_dir/stderr"
      sed -e "$(sed -n "${usage_line}s/^@USAGE@ *//p" "$case_dir/stderr")" "$e2e_dir/usage.txt"
    } >"$expected_stderr"
  fi
  if ! cmp -s "$work/stderr.filtered" "$expected_stderr"; then
    echo "standard error differs:"
    diff "$expected_stderr" "$work/stderr.filtered" | head -40
    fail=1
  fi
fi
if [ -f "$case_dir/outfile" ]; then
  if ! cmp -s "$work/out" "$case_dir/outfile"; then
    echo "report file differs:"
    diff "$case_dir/outfile" "$work/out" | head -40
    fail=1
  fi
fi
exit $fail
