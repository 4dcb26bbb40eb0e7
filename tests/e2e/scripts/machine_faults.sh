#!/usr/bin/env bash
# Faults of the machine are reported as faults: memory refused (ulimit -v),
# a full or closed standard output, a pipe closed early. Never a success
# with lost output, never a hang.
set -u
qarn=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
repo=$(cd "$(dirname "$0")/../../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 2
query=$repo/examples/MT-human.fa
subject=$repo/examples/MT-orang.fa
reset=$'\33[0m'
fail=0
problem() {
  echo "$*"
  fail=1
}

"$qarn" "$query" "$subject" >reference 2>/dev/null || problem "the unlimited run failed"
"$qarn" -d 1 "$query" "$subject" >reference1 2>/dev/null || problem "the unlimited -d 1 run failed"

# Under a memory limit a run either completes with the full report or stops
# with a message and a failure status: the allocation error (255, standard
# output holding only the colour reset) or, when even the worker thread's
# stack is refused, the thread error (1, nothing on standard output).
# Sanitizer builds reserve terabytes of address space and cannot run so.
if ldd "$qarn" 2>/dev/null | grep -q 'libasan\|libtsan\|libubsan'; then
  echo "memory limits skipped: sanitizer build"
else
  allocation_errors=0
  for mb in 10 30 40 60 80 90 100 120 150 200 250 400 1000; do
    (ulimit -v $((mb * 1024)) && exec "$qarn" "$query" "$subject") >stdout 2>stderr
    status=$?
    if [ "$status" = 0 ]; then
      cmp -s stdout reference || problem "ulimit -v ${mb} MB: status 0 with a report that differs"
    # The message may follow progress dots on their line: memory can run out
    # in the middle of a scan.
    elif [ "$status" = 255 ] && grep -q '^\.*\* Allocation Error :"' stderr; then
      printf '%s\n' "$reset" | cmp -s - stdout || problem "ulimit -v ${mb} MB: allocation error with output"
      # Both strand jobs may be refused at once: one message all the same.
      [ "$(grep -c 'Allocation Error' stderr)" = 1 ] || problem "ulimit -v ${mb} MB: more than one allocation message"
      allocation_errors=$((allocation_errors + 1))
    elif [ "$status" = 1 ] && grep -q '^ERROR:QARN Can not create thread$' stderr; then
      [ -s stdout ] && problem "ulimit -v ${mb} MB: thread error with output"
    else
      problem "ulimit -v ${mb} MB: status $status, $(tail -n 1 stderr)"
    fi
  done
  [ "$allocation_errors" -gt 0 ] || problem "no memory limit gave the allocation error"
  [ "$status" = 0 ] || problem "1000 MB are not enough for the mitochondria"
  # Diagonal tables sized from the largest -Hsize or -Helem cannot be had.
  for option in -Hsize -Helem; do
    (ulimit -v $((1000 * 1024)) && exec "$qarn" "$option" 2147483647 "$query" "$subject") >stdout 2>stderr
    status=$?
    [ "$status" = 255 ] && grep -q '^\* Allocation Error :"' stderr ||
      problem "$option 2147483647 under 1000 MB: status $status, $(tail -n 1 stderr)"
  done
fi

# A report that cannot be written: status 255 and the write error.
expect_write_error() {
  local what=$1 reason=$2
  [ "$status" = 255 ] || problem "$what: status $status"
  grep -qx "\* Write Error : the alignment report could not be written ($reason)" stderr ||
    problem "$what: no write error ($reason) on standard error"
}
"$qarn" "$query" "$subject" >/dev/full 2>stderr
status=$?
expect_write_error "standard output on /dev/full" "No space left on device"
"$qarn" -o /dev/full "$query" "$subject" >stdout 2>stderr
status=$?
expect_write_error "-o /dev/full" "No space left on device"
"$qarn" "$query" "$subject" >&- 2>stderr
status=$?
expect_write_error "closed standard output" "Bad file descriptor"

# A reader that stops early: SIGPIPE ends the run (141) at once; with SIGPIPE
# ignored the failed write is reported (255). The report (-d 1) is larger
# than a pipe's buffer.
timeout 60 "$qarn" -d 1 "$query" "$subject" 2>/dev/null | head -c 100 >/dev/null
status=${PIPESTATUS[0]}
[ "$status" = 141 ] || problem "pipe closed early: status $status, expected 141 (124 is a hang)"
(trap '' PIPE && exec timeout 60 "$qarn" -d 1 "$query" "$subject") 2>stderr | head -c 100 >/dev/null
status=${PIPESTATUS[0]}
expect_write_error "pipe closed early, SIGPIPE ignored" "Broken pipe"
exit $fail
