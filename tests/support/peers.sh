# Sourced by the tests that run a peer program (a renderer, groff, man,
# dpkg-deb, Snakemake). Without the peer the test is skipped (status 77),
# unless QARN_REQUIRE_PEERS is set, as CI does: there a missing peer fails.
need_peer() {
  command -v "$1" >/dev/null 2>&1 && return 0
  if [ -n "${QARN_REQUIRE_PEERS:-}" ]; then
    echo "$1 is not installed (needed by this test)"
    exit 1
  fi
  echo "skipped: $1 is not installed"
  exit 77
}
