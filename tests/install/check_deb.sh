#!/usr/bin/env bash
# cpack -G DEB, then the package unpacked into a scratch root as dpkg would
# install it: the package metadata, a working qarn on the packaged examples,
# and `man qarn` finding and rendering the packaged page.
# Arguments: build folder, built qarn, source folder.
set -eu
source "$(dirname "$0")/../support/peers.sh"
need_peer dpkg-deb
need_peer man
build=$1 qarn=$2 src=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/pkg" >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
debs=("$work"/pkg/*.deb)
[ "${#debs[@]}" = 1 ] && [ -f "${debs[0]}" ] || { echo "cpack made no single .deb"; ls "$work/pkg"; exit 1; }
deb=${debs[0]}

fail=0
[ "$(dpkg-deb -f "$deb" Package)" = qarn ] || { echo "package name is not qarn"; fail=1; }
[ -n "$(dpkg-deb -f "$deb" Depends)" ] || { echo "the package declares no dependency"; fail=1; }
dpkg-deb -x "$deb" "$work/root"
root=$work/root
for f in usr/bin/qarn usr/bin/qarn-dotplot usr/share/man/man1/qarn.1.gz usr/share/man/man1/qarn-dotplot.1.gz \
         usr/share/doc/qarn/README.md usr/share/doc/qarn/examples/repeats.fa usr/share/doc/qarn/workflow/Snakefile; do
  [ -f "$root/$f" ] || { echo "not in the package: $f"; fail=1; }
done
[ "$fail" = 0 ] || exit 1
# The pages name the folders of the package, under /usr, and nothing else.
for page in qarn qarn-dotplot; do
  gzip -dc "$root/usr/share/man/man1/$page.1.gz" >"$work/$page.1"
  grep -q '/usr/share/doc/qarn' "$work/$page.1" || { echo "$page.1 does not name /usr/share/doc/qarn"; exit 1; }
  for path in $(grep -oE '/(usr|tmp|home)[^ )]*' "$work/$page.1"); do
    [ -e "$root$path" ] || { echo "$page.1 names $path, which is not in the package"; exit 1; }
  done
done

(cd "$root/usr/share/doc/qarn/examples" && "$root/usr/bin/qarn" repeats.fa) >"$work/packaged" 2>/dev/null
(cd "$src/examples" && "$qarn" repeats.fa) >"$work/built" 2>/dev/null
if ! cmp -s "$work/built" "$work/packaged" || [ "$(wc -l <"$work/built")" -lt 2 ]; then
  echo "the packaged qarn reports differently on the packaged example"
  diff "$work/built" "$work/packaged" | head -20
  exit 1
fi

MANPATH="$root/usr/share/man" MANWIDTH=80 MANPAGER=cat man qarn 2>"$work/man.err" | sed 's/.\x08//g' >"$work/man.txt" || true
if ! grep -q '^NAME' "$work/man.txt" || ! grep -qE 'qarn +- +local +alignments' "$work/man.txt" \
   || ! grep -q 'EXIT STATUS' "$work/man.txt"; then
  echo "man qarn did not render the packaged page:"
  head -20 "$work/man.txt" "$work/man.err"
  exit 1
fi
MANPATH="$root/usr/share/man" MANWIDTH=80 MANPAGER=cat man qarn-dotplot 2>/dev/null | sed 's/.\x08//g' >"$work/man2.txt" || true
grep -qE 'qarn-dotplot +- +SVG +dot +plot' "$work/man2.txt" || { echo "man qarn-dotplot did not render the packaged page"; exit 1; }
"$root/usr/bin/qarn-dotplot" -q "$src/examples/repeats.fa" -o "$work/plot.svg" <<<"$(cd "$src/examples" && "$qarn" -d 2 repeats.fa 2>/dev/null)" \
  || { echo "the packaged qarn-dotplot fails"; exit 1; }
echo "Debian package: ok"
