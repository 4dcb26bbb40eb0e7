#!/usr/bin/env bash
# -d blast read by Biopython's blast-tab parser, with a subject of several
# records hit more than once (the lines of one subject record must come
# together, as blastn writes them, or the parser refuses the query).
set -u
qarn=$1
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../../support/peers.sh"
need_peer python3-biopython /usr/bin/python3 -c 'import Bio.SearchIO'
fixtures=$here/../fixtures
examples=$here/../../../examples
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
check() {  # check <files...>
  "$qarn" -S 0 -d blast "$@" >"$work/report.tab" 2>/dev/null || fail=1
  /usr/bin/python3 -W ignore "$here/blasttab_biopython.py" "$work/report.tab" || { echo "in qarn -S 0 -d blast $*"; fail=1; }
}
check "$fixtures/formats_query.fa" "$fixtures/formats_subject.fa"
check "$fixtures/multi_query.fa" "$fixtures/multi_subject.fa"
check "$examples/MT-human.fa" "$examples/MT-orang.fa"
exit $fail
