#!/usr/bin/env bash
# Checks that the units of the library include one another without a cycle.
# A unit is a folder's name.h / name.cpp pair with its name_part files
# (dynprog/prdyn_display.cpp and dynprog/prdyn_internal.h belong to
# dynprog/prdyn). Prints the unit graph's edges with -v; fails, naming the
# units of a cycle, when there is one.
# Usage: tools/check_includes.sh [-v] [source folder, default src]
set -euo pipefail
verbose=0
if [ "${1:-}" = -v ]; then verbose=1; shift; fi
src=${1:-$(dirname "$0")/../src}
cd "$src"

# The unit of a file (path below src): the shortest prefix of its name, cut
# at an underscore, that names a header of the same folder.
unit_of() {
  local dir=${1%/*} name=${1##*/}
  name=${name%.*}
  local prefix=${name%%_*} rest=${name#*_}
  while [ ! -f "$dir/$prefix.h" ] && [ "$prefix" != "$name" ]; do
    prefix=$prefix"_"${rest%%_*}
    [ "$rest" = "${rest#*_}" ] && rest="" || rest=${rest#*_}
  done
  echo "$dir/$prefix"
}

edges=$(
  find . -name '*.h' -o -name '*.cpp' | sed 's|^\./||' | sort | while read -r file; do
    from=$(unit_of "$file")
    echo "$from $from"
    sed -n 's/^#include "\(.*\)".*/\1/p' "$file" | while read -r included; do
      [ -f "$included" ] && echo "$from $(unit_of "$included")"
    done
  done | sort -u
)
[ "$verbose" = 1 ] && awk '$1 != $2' <<<"$edges"
if ! order=$(tsort <<<"$edges" 2>/tmp/check_includes.$$); then
  echo "include cycle between units:" >&2
  grep -v "input contains a loop" /tmp/check_includes.$$ | sed 's/^tsort: /  /' >&2
  rm -f /tmp/check_includes.$$
  exit 1
fi
rm -f /tmp/check_includes.$$
echo "no include cycle among $(wc -l <<<"$order") units"
