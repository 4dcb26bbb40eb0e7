#!/usr/bin/env bash
# lintian on the Debian package cpack makes: no error (a warning is shown,
# not counted).
# Arguments: build folder.
set -u
source "$(dirname "$0")/../support/peers.sh"
need_peer lintian
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/pkg" >"$work/log" 2>&1 || { cat "$work/log"; exit 1; }
lintian --no-cfg "$work"/pkg/*.deb >"$work/report" 2>"$work/errors"
cat "$work/report"
if grep -q '^E: ' "$work/report"; then
  echo "lintian reports errors on the package"
  exit 1
fi
# lintian itself failing (not its findings) shows on its standard error.
if grep -v 'running with root privileges' "$work/errors" | grep -q .; then
  cat "$work/errors"
  exit 1
fi
echo "lintian: no error"
