# Sourced by the Debian packages' tests, after they set `test_name` and the
# packages they may install (`purge`): fail(), a scratch folder removed at
# the end, and those packages removed again where the test installed them
# (it sets installed=yes first). A machine that has triplet installed
# already is refused: the test would replace it.
fail() { echo "$test_name: $*" >&2; exit 1; }
scratch=$(mktemp -d)
installed=no
cleanup() {
  if [[ $installed == yes ]]; then dpkg --purge "${purge[@]}" >/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
[[ -z "$(dpkg-query -W -f '${Status}\n' triplet triplet-dev 2>/dev/null | grep ' installed')" ]] ||
  fail "triplet is installed on this machine already; the test would replace it"
