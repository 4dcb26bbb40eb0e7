#!/usr/bin/env bash
# --preset NAME stands for its options at its place on the command line.
# Each preset must give exactly what its options give (the usage screen with
# the values in force, a search's report and run report), an option after a
# preset must win over it, and one before it must yield to the values the
# preset sets while the options the preset leaves alone keep theirs.
set -u
qarn=$1
fixtures=$(cd "$(dirname "$0")/../fixtures" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail=0
# Standard output, standard error (timings left out) and status of one run.
outputs() {
  "$qarn" "$@" >"$work/out" 2>"$work/err"
  echo "status $?"
  cat "$work/out"
  grep -v ' time' "$work/err"
}

same() {  # same "<args A>" "<args B>" [common args...]: both give the same outputs
  local a=$1 b=$2
  shift 2
  local common=("$@")
  eval "outputs $a \"\${common[@]}\"" >"$work/a"
  eval "outputs $b \"\${common[@]}\"" >"$work/b"
  if ! cmp -s "$work/a" "$work/b"; then
    echo "qarn $a differs from qarn $b:"
    diff "$work/a" "$work/b" | head -10
    fail=1
  fi
}

fast="-p '#@_##_##_#__@_###'"
more="-m 30 -X 40"
sensitive="-m 35 -X 40"

# Each preset is its options: on the usage screen and in searches.
for pair in "fast|$fast" "more-sensitive|$more" "sensitive|$sensitive"; do
  name=${pair%%|*} expansion=${pair#*|}
  same "--preset $name" "$expansion" -h
  same "--preset $name" "$expansion" "$fixtures/repeats.fa" -d 1
  same "--preset $name" "$expansion" "$fixtures/multi_query.fa" "$fixtures/multi_subject.fa" -d paf -S 0
done

# An option after a preset wins; one before it yields to the preset's value.
same "--preset sensitive -X 30" "-m 35 -X 30" -h
same "-X 30 -m 20 --preset sensitive" "-m 35 -X 40" -h
same "-i 12 --preset more-sensitive -a 10" "-i 12 -a 10 -m 30 -X 40" -h
same "-p '##_##' --preset fast" "$fast" "$fixtures/repeats.fa"
same "--preset fast -p '#@#__##__#_##@#,##_##'" "-p '#@#__##__#_##@#,##_##'" "$fixtures/repeats.fa"
same "--preset fast --preset sensitive" "$fast $sensitive" "$fixtures/repeats.fa"

# The usage screen shows the values the preset put in force.
"$qarn" --preset sensitive -h 2>"$work/usage" >/dev/null
grep -q 'Xdrop threshold score (default 40)$' "$work/usage" &&
  grep -q 'Mutation rate (%)               (default 35%)$' "$work/usage" ||
  { echo "--preset sensitive -h does not show -X 40 and -m 35"; fail=1; }
exit $fail
