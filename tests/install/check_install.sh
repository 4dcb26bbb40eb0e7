#!/usr/bin/env bash
# cmake --install into a scratch prefix: the program, the manual pages, the
# README and the examples land where they belong, the manual pages
# (compressed) name the folders of this prefix, and the installed program
# gives on the installed examples the report of the built one.
# Arguments: build folder, built qarn, source folder.
set -eu
build=$1 qarn=$2 src=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
fail=0
for f in bin/qarn bin/qarn-dotplot share/man/man1/qarn.1.gz share/man/man1/qarn-dotplot.1.gz \
         share/doc/qarn/README.md share/doc/qarn/copyright share/doc/qarn/changelog.gz share/doc/qarn/docs/dotplot-repeats.svg \
         share/doc/qarn/examples/MT-human.fa share/doc/qarn/examples/MT-orang.fa \
         share/doc/qarn/examples/repeats.fa share/doc/qarn/examples/README.md \
         share/doc/qarn/workflow/Snakefile share/doc/qarn/workflow/config.yaml \
         share/doc/qarn/workflow/scripts/summary.py share/doc/qarn/workflow/profiles/slurm/config.yaml; do
  [ -f "$prefix/$f" ] || { echo "not installed: $f"; fail=1; }
done
[ -x "$prefix/bin/qarn" ] || { echo "bin/qarn is not executable"; fail=1; }
[ -x "$prefix/bin/qarn-dotplot" ] || { echo "bin/qarn-dotplot is not executable"; fail=1; }
# Snakemake runs the SLURM profile's status command as a program.
[ -x "$prefix/share/doc/qarn/workflow/profiles/slurm/status.py" ] || { echo "the SLURM profile's status.py is not executable"; fail=1; }
[ "$fail" = 0 ] || exit 1

# Each page is its source with the installed documentation folder written
# in, and every folder it names is there.
for page in qarn qarn-dotplot; do
  gzip -dc "$prefix/share/man/man1/$page.1.gz" >"$work/$page.1"
  sed "s#@QARN_DOCDIR@#$prefix/share/doc/qarn#g" "$src/man/$page.1" | cmp - "$work/$page.1" ||
    { echo "the installed $page.1 does not name $prefix/share/doc/qarn"; exit 1; }
  # A folder written into the source page would pass the comparison above.
  grep -q "$prefix/share/doc/qarn" "$work/$page.1" || { echo "$page.1 names no folder of $prefix"; exit 1; }
  if grep -n '/usr/' "$work/$page.1"; then echo "$page.1 names /usr, not $prefix"; exit 1; fi
  for path in $(grep -o "$prefix/[^ )]*" "$work/$page.1"); do
    [ -e "$path" ] || { echo "$page.1 names $path, which is not installed"; exit 1; }
  done
done
gzip -dc "$prefix/share/doc/qarn/changelog.gz" | grep -q "^qarn ($("$qarn" -v 2>&1 | sed 's/version //'))" ||
  { echo "the changelog does not start with this version"; exit 1; }
(cd "$prefix/share/doc/qarn/examples" && "$prefix/bin/qarn" -d 2 MT-human.fa MT-orang.fa) >"$work/installed" 2>/dev/null
(cd "$src/examples" && "$qarn" -d 2 MT-human.fa MT-orang.fa) >"$work/built" 2>/dev/null
if ! cmp -s "$work/built" "$work/installed" || [ "$(wc -l <"$work/built")" -lt 2 ]; then
  echo "the installed qarn reports differently on the installed examples"
  diff "$work/built" "$work/installed" | head -20
  exit 1
fi
# The installed dot plot program draws the installed qarn's report.
"$prefix/bin/qarn-dotplot" -o "$work/plot.svg" "$work/installed" || exit 1
grep -q 'MT_human vs MT_orang' "$work/plot.svg" || { echo "the installed qarn-dotplot drew no title"; exit 1; }
echo "installed into a prefix: ok"
