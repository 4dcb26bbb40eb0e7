#!/usr/bin/env bash
# Runs one end-to-end case with -t 1, -t 2, -t 3, -t 8 and -t 16 in front of
# its arguments (one thread; one per strand; a third one, which aligns for
# the forward strand or, with several subject records, shares the records
# out; eight and sixteen, which also search the seed hits' partners of one
# record's scan on several threads, the scan cut into blocks): each run
# must give the case's expected output, and the runs must
# agree with one another byte for byte, standard error included once the
# lines of timing figures are left out.
#
# Usage: threads_identity.sh QARN CASE_DIR
set -u
qarn=$1
case_dir=$2
e2e_dir=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

timing='/ time = Forward:[0-9.]* s .* Reverse:[0-9.]* s$/d; /^   time spent = [0-9]* s$/d'
fail=0
for n in 1 2 3 8 16; do
  printf '#!/usr/bin/env bash\nexec %q -t %d "$@"\n' "$qarn" "$n" >"$work/qarn-t$n"
  chmod +x "$work/qarn-t$n"
  mkdir "$work/t$n"
  if ! bash "$e2e_dir/run_case.sh" "$work/qarn-t$n" "$case_dir" "$work/t$n"; then
    echo "-t $n: the case fails"
    fail=1
  fi
  sed -i "$timing" "$work/t$n/stderr"
done
for n in 2 3 8 16; do
  for file in stdout stderr status out; do
    [ -f "$work/t1/$file" ] || [ -f "$work/t$n/$file" ] || continue
    if ! cmp -s "$work/t1/$file" "$work/t$n/$file"; then
      echo "-t $n: $file differs from the one of -t 1:"
      diff "$work/t1/$file" "$work/t$n/$file" | head -20
      fail=1
    fi
  done
done
exit $fail
