#!/usr/bin/env bash
# The Debian packages as Debian's tools make and check them, from the files
# git keeps: dpkg-buildpackage twice, in two folders at two times (the first
# with the tests under dh_auto_test, the second without), giving the same
# bytes; lintian on the first, with no error and no warning; and the
# packages' own tests (debian/tests) run by autopkgtest against the
# packages installed on this machine, which are removed again afterwards.
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() { echo "debian test: $*" >&2; exit 1; }
scratch=$(mktemp -d)
installed=no
cleanup() {
  if [[ $installed == yes ]]; then dpkg --purge triplet-dev triplet >/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
[[ -z "$(dpkg-query -W -f '${Status}' triplet 2>/dev/null | grep ' installed')" ]] ||
  fail "triplet is installed on this machine already; autopkgtest would replace it"

# One copy of the files git keeps, taken once, so that both builds start from the same bytes.
mkdir "$scratch/tree"
git ls-files -z | xargs -0 cp --parents -t "$scratch/tree"
build_in() {  # build_in FOLDER [DEB_BUILD_OPTIONS]: the packages, built from a copy of the tree
  mkdir -p "$1"
  cp -a "$scratch/tree" "$1/triplet"
  (cd "$1/triplet" && DEB_BUILD_OPTIONS=${2:-} dpkg-buildpackage -us -uc -b >"$1/build.log" 2>&1) ||
    { tail -n 60 "$1/build.log"; fail "dpkg-buildpackage failed in $1"; }
}
build_in "$scratch/first"
grep -q '100% tests passed' "$scratch/first/build.log" || fail "dh_auto_test ran no tests"
build_in "$scratch/second" nocheck

first=$(cd "$scratch/first" && sha256sum ./*.deb)
second=$(cd "$scratch/second" && sha256sum ./*.deb)
echo "$first"
if [[ "$first" != "$second" ]]; then
  echo "$second"
  if command -v diffoscope >/dev/null; then
    for deb in "$scratch"/first/*.deb; do diffoscope "$deb" "$scratch/second/${deb##*/}" || true; done
  fi
  fail "two builds of the same tree differ"
fi

changes=$(ls "$scratch"/first/*.changes)
# Every tag at every level is shown; errors and warnings fail.
lintian --fail-on error,warning --pedantic --display-info --display-experimental --tag-display-limit 0 "$changes" || fail "lintian reports errors or warnings"

installed=yes
autopkgtest "$scratch"/first/*.deb "$scratch/first/triplet/" -- null >"$scratch/autopkgtest.log" 2>&1 ||
  { tail -n 60 "$scratch/autopkgtest.log"; fail "autopkgtest failed"; }
grep -E '^[a-z0-9-]+ +PASS' "$scratch/autopkgtest.log" || fail "autopkgtest passed no test"
du -b "$scratch"/first/*.deb
echo "Debian packages: built twice with the same bytes, lintian clean, autopkgtest passed"
