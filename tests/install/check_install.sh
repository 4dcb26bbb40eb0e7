#!/usr/bin/env bash
# cmake --install into a scratch prefix: the program, the manual pages, the
# README and the examples land where they belong, and the installed program
# gives on the installed examples the report of the built one.
# Arguments: build folder, built qarn, source folder.
set -eu
build=$1 qarn=$2 src=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
fail=0
for f in bin/qarn share/man/man1/qarn.1 share/doc/qarn/README.md \
         share/doc/qarn/examples/MT-human.fa share/doc/qarn/examples/MT-orang.fa \
         share/doc/qarn/examples/repeats.fa share/doc/qarn/examples/README.md; do
  [ -f "$prefix/$f" ] || { echo "not installed: $f"; fail=1; }
done
[ -x "$prefix/bin/qarn" ] || { echo "bin/qarn is not executable"; fail=1; }
[ "$fail" = 0 ] || exit 1

cmp "$src/man/qarn.1" "$prefix/share/man/man1/qarn.1"
(cd "$prefix/share/doc/qarn/examples" && "$prefix/bin/qarn" -d 2 MT-human.fa MT-orang.fa) >"$work/installed" 2>/dev/null
(cd "$src/examples" && "$qarn" -d 2 MT-human.fa MT-orang.fa) >"$work/built" 2>/dev/null
if ! cmp -s "$work/built" "$work/installed" || [ "$(wc -l <"$work/built")" -lt 2 ]; then
  echo "the installed qarn reports differently on the installed examples"
  diff "$work/built" "$work/installed" | head -20
  exit 1
fi
echo "installed into a prefix: ok"
