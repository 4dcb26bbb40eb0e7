#!/usr/bin/env bash
# cmake --install into a scratch prefix, then the example of examples/library
# built against the installed package twice (find_package and pkg-config):
# both print the PAF lines the built qarn writes with -d paf on the
# mitochondria pair, and a refused option ends with the program's message
# and status.
# Arguments: build folder, built qarn, source folder, and the sanitizer
# flags the library was built with (empty for a plain build).
set -eu
build=$1 qarn=$2 src=$3 sanitize=${4:-}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
for f in include/qarn/qarn.h lib*/libqarn.a lib*/cmake/qarn/qarnConfig.cmake lib*/pkgconfig/qarn.pc; do
  compgen -G "$prefix/$f" >/dev/null || { echo "not installed: $f"; exit 1; }
done
# Position-independent: the archive links into a shared object.
g++ -shared -o "$work/whole.so" -Wl,--whole-archive "$prefix"/lib*/libqarn.a -Wl,--no-whole-archive -lz \
  >"$work/log" 2>&1 || { echo "libqarn.a does not link into a shared object:"; head -3 "$work/log"; exit 1; }

cmake -S "$src/examples/library" -B "$work/example" -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_CXX_FLAGS="$sanitize" -DCMAKE_EXE_LINKER_FLAGS="$sanitize" >"$work/log" 2>&1 \
  || { cat "$work/log"; exit 1; }
cmake --build "$work/example" >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
pc=$(dirname "$(compgen -G "$prefix/lib*/pkgconfig/qarn.pc")")
g++ -std=c++17 $sanitize -o "$work/by_pkgconfig" "$src/examples/library/align_pair.cpp" \
  $(PKG_CONFIG_PATH=$pc pkg-config --cflags --libs --static qarn) || { echo "pkg-config build failed"; exit 1; }

mt=$src/examples
"$qarn" -d paf "$mt/MT-human.fa" "$mt/MT-orang.fa" >"$work/cli" 2>/dev/null
[ "$(wc -l <"$work/cli")" -ge 2 ] || { echo "too few alignments to compare"; exit 1; }
for program in "$work/example/align_pair" "$work/by_pkgconfig"; do
  "$program" "$mt/MT-human.fa" "$mt/MT-orang.fa" >"$work/lib" 2>/dev/null
  cmp -s "$work/cli" "$work/lib" || { echo "$program differs from qarn -d paf"; diff "$work/cli" "$work/lib" | head; exit 1; }
done
status=0
"$work/example/align_pair" "$mt/MT-human.fa" "$mt/MT-orang.fa" 101 >/dev/null 2>"$work/err" || status=$?
[ "$status" = 255 ] || { echo "a refused option gave status $status"; exit 1; }
grep -qx '"--Xdrop" is followed by an integer outside the valid range' "$work/err" \
  || { echo "a refused option gave:"; cat "$work/err"; exit 1; }
echo "library installed and used: ok"
