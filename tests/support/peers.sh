# Sourced by the tests that run a peer program (a renderer, groff, man,
# dpkg-deb, Snakemake). Without the peer the test is skipped (status 77),
# unless QARN_REQUIRE_PEERS is set, as CI does: there a missing peer fails.
# need_peer NAME [PROBE...]: the peer is there when the command NAME is
# found or, given a PROBE command, when that probe succeeds.
need_peer() {
  local name=$1
  shift
  if [ $# -gt 0 ]; then
    "$@" >/dev/null 2>&1 && return 0
  else
    command -v "$name" >/dev/null 2>&1 && return 0
  fi
  set -- "$name"
  if [ -n "${QARN_REQUIRE_PEERS:-}" ]; then
    echo "$1 is not installed (needed by this test)"
    exit 1
  fi
  echo "skipped: $1 is not installed"
  exit 77
}
