#!/usr/bin/env bash
# Renders qarn-dotplot's pictures with a real SVG renderer and probes pixels.
# Arguments: qarn-dotplot, qarn, source folder.
set -u
source "$(dirname "$0")/../support/peers.sh"
need_peer python3
need_peer rsvg-convert
exec python3 "$(dirname "$0")/check_render.py" "$@"
