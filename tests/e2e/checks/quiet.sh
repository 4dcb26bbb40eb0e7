#!/usr/bin/env bash
# -q (--quiet) leaves standard error empty on a successful run and changes
# nothing else: each run below, through every road a search can take (one
# or two files, one thread, both strands side by side, alignment workers,
# the record pool, every query record, a report file, standard input), must
# give with -q the standard output, report file and status it gives
# without, and no byte on standard error (the MAF header's line naming the
# command line aside).
set -u
qarn=$1
fixtures=$(cd "$(dirname "$0")/../fixtures" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail=0
run() {  # run <name> <args...>: outputs in $work/<name>.{out,err,file,status}
  local name=$1
  shift
  rm -f "$work/file"
  "$qarn" "${@//@FILE@/$work/file}" <"$fixtures/repeats.fa" >"$work/$name.out" 2>"$work/$name.err"
  echo $? >"$work/$name.status"
  if [ -f "$work/file" ]; then mv "$work/file" "$work/$name.file"; else : >"$work/$name.file"; fi
  sed -i '3{/^# qarn /d}' "$work/$name.out" "$work/$name.file"
}

check() {  # check <args...>
  run loud "$@"
  [ -s "$work/loud.err" ] || { echo "$*: no run report without -q"; fail=1; }
  for quiet in "-q" "--quiet"; do
    run quiet "$quiet" "$@"
    for part in out file status; do
      cmp -s "$work/loud.$part" "$work/quiet.$part" || { echo "$quiet $*: $part differs"; fail=1; }
    done
    if [ -s "$work/quiet.err" ]; then
      echo "$quiet $*: standard error not empty:"
      head -5 "$work/quiet.err"
      fail=1
    fi
  done
  # The switch may come anywhere, also after the files.
  run quiet "$@" -q
  cmp -s "$work/loud.out" "$work/quiet.out" && [ ! -s "$work/quiet.err" ] || { echo "$* -q: differs"; fail=1; }
}

check "$fixtures/repeats.fa"
check "$fixtures/repeats.fa" -t 1 -d 1
check "$fixtures/repeats.fa" -t 4 -d paf
check "$fixtures/multi_query.fa" "$fixtures/multi_subject.fa" -d 2
check "$fixtures/multi_query.fa" "$fixtures/multi_subject.fa" -t 6 -d blast
check "$fixtures/multi_query.fa" "$fixtures/multi_subject.fa" -S 0 -d 3 -r 1
check "$fixtures/formats_query.fa" "$fixtures/formats_subject.fa" -d maf -o @FILE@
check - "$fixtures/multi_subject.fa" -r 0
exit $fail
