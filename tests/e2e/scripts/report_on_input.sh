#!/usr/bin/env bash
# -o naming an input file, by any path or link, is refused before anything
# is written: the input keeps its bytes. A report file named before a later
# error keeps its content too.
set -u
qarn=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
e2e_dir=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
cp "$e2e_dir/fixtures/repeats.fa" a.fa
cp "$e2e_dir/fixtures/cli_tiny.fa" b.fa
cp a.fa a.orig
cp b.fa b.orig
ln -s a.fa link.fa
ln a.fa hard.fa
mkdir sub

esc=$'\33'
fail=0
# expect_refusal MESSAGE ARGS...: status 255, the error lines with MESSAGE
# followed by the usage screen, both inputs unchanged.
expect_refusal() {
  local message=$1
  shift
  "$qarn" "$@" >stdout 2>stderr </dev/null
  local status=$?
  printf '%s\n' "$esc[31m** ERROR:" "  $esc[0m" "$message" | cat - "$e2e_dir/usage.txt" >stderr.expected
  if [ "$status" != 255 ] || ! cmp -s stderr stderr.expected; then
    echo "qarn $*: status $status, message: $(sed -n 3p stderr)"
    fail=1
  fi
  if ! cmp -s a.fa a.orig || ! cmp -s b.fa b.orig; then
    echo "qarn $*: an input file was changed"
    fail=1
    cp a.orig a.fa
    cp b.orig b.fa
  fi
}

expect_refusal '"-o" file "a.fa" is the input file "a.fa"' -o a.fa a.fa
expect_refusal '"-o" file "a.fa" is the input file "a.fa"' a.fa -o a.fa
expect_refusal '"--output" file "a.fa" is the input file "a.fa"' --output a.fa a.fa b.fa
expect_refusal '"-o" file "b.fa" is the input file "b.fa"' a.fa b.fa -o b.fa
expect_refusal '"-o" file "link.fa" is the input file "a.fa"' -o link.fa a.fa
expect_refusal '"-o" file "a.fa" is the input file "link.fa"' b.fa link.fa -o a.fa
expect_refusal '"-o" file "hard.fa" is the input file "a.fa"' -o hard.fa a.fa
expect_refusal '"-o" file "./a.fa" is the input file "a.fa"' -o ./a.fa a.fa
expect_refusal '"-o" file "sub/../a.fa" is the input file "'"$work"'/a.fa"' -o sub/../a.fa "$work/a.fa"
# An earlier -o naming the input is refused as well, whatever -o comes last.
expect_refusal '"-o" file "a.fa" is the input file "a.fa"' -o a.fa -o report.txt a.fa

# A later error leaves an existing report file as it was.
printf 'kept\n' >report.txt
expect_refusal '"-X" is followed by an integer outside the valid range' -o report.txt a.fa -X 101
if [ "$(cat report.txt)" != kept ]; then
  echo "the report file was truncated before the command line was accepted"
  fail=1
fi

# Distinct files: the report replaces the old content and equals standard output.
"$qarn" -d 3 a.fa >expected 2>/dev/null
"$qarn" -d 3 -o report.txt a.fa >stdout 2>/dev/null
status=$?
if [ "$status" != 0 ] || ! cmp -s report.txt expected || [ -s stdout ]; then
  echo "qarn -d 3 -o report.txt a.fa: status $status, report differs from the standard output run"
  fail=1
fi
exit $fail
