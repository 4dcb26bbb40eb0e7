#!/usr/bin/env bash
# A manual page renders without any groff warning, and every option word the
# program's usage screen lists has an entry of its own in the OPTIONS list.
# Arguments: the page, the program (whose -h screen it reads).
set -u
source "$(dirname "$0")/../support/peers.sh"
need_peer groff
page=$1 program=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0

groff -ww -man -Tutf8 "$page" >"$work/out" 2>"$work/warnings"
if [ -s "$work/warnings" ]; then
  echo "groff warns on $page:"
  cat "$work/warnings"
  fail=1
fi
[ -s "$work/out" ] || { echo "groff rendered nothing"; fail=1; }

# Option words of the usage screen: an indented word starting with one dash.
"$program" -h >"$work/usage" 2>&1
grep -oE '^ +-[A-Za-z][A-Za-z]*' "$work/usage" | tr -d ' ' | sort -u >"$work/usage_options"
[ -s "$work/usage_options" ] || { echo "no option found on the usage screen"; fail=1; }
# Entries of the page: the line after each .TP, with \- for a dash.
awk 'prev == ".TP" { print } { prev = $0 }' "$page" \
  | grep -oE '(^|[^-])\\-[A-Za-z][A-Za-z]*' | sed 's/.*\\-/-/' | sort -u >"$work/page_options"
missing=$(comm -23 "$work/usage_options" "$work/page_options")
if [ -n "$missing" ]; then
  echo "options of the usage screen without an entry in $page:" $missing
  fail=1
fi
exit $fail
