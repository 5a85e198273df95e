#!/usr/bin/env bash
# The Debian packages as Debian's tools make and check them, from the files
# git keeps: the source package (3.0 (quilt), from an orig tarball that
# git archive makes); the binary packages twice, in two folders at two
# times (the first with the tests under dh_auto_test, the second without),
# giving the same bytes; a binNMU's build, with its tests; lintian on the
# source and the binary uploads, with no error and no warning; and the
# packages' own tests (debian/tests) run by autopkgtest against the
# packages installed on this machine, which are removed again afterwards.
set -euo pipefail
cd "$(dirname "$0")/../.."

test_name="debian test"
purge=(triplet-dev triplet)
source tests/package/debian_scratch.sh

# One copy of the files git keeps, taken once, so that every build starts
# from the same bytes, and the upstream tarball of the same files but
# debian/ (tracked files as they stand, committed or not).
upstream=$(dpkg-parsechangelog -l debian/changelog -S Version | sed 's/-[^-]*$//')
mkdir "$scratch/tree"
git ls-files -z | xargs -0 cp --parents -t "$scratch/tree"
orig=triplet_$upstream.orig.tar.gz
snapshot=$(git stash create)
git archive --format=tar --prefix="triplet-$upstream/" "${snapshot:-HEAD}" -- . ':!debian' | gzip -n9 > "$scratch/$orig"
jobs=$(nproc 2>/dev/null || echo 2)
buildpackage() {  # buildpackage FOLDER OPTIONS ARGUMENT...: dpkg-buildpackage in FOLDER's copy of the tree
  (cd "$1/triplet-$upstream" && DEB_BUILD_OPTIONS="parallel=$jobs $2" dpkg-buildpackage -us -uc "${@:3}" \
     >>"$1/build.log" 2>&1) || { tail -n 60 "$1/build.log"; fail "dpkg-buildpackage ${*:3} failed in $1"; }
}
build_in() {  # build_in FOLDER [DEB_BUILD_OPTIONS]: the binary packages, built from a copy of the tree
  mkdir -p "$1"
  cp -a "$scratch/tree" "$1/triplet-$upstream"
  cp "$scratch/$orig" "$1/"
  buildpackage "$1" "${2:-}" -b
}
build_in "$scratch/first"
grep -q '100% tests passed' "$scratch/first/build.log" || fail "dh_auto_test ran no tests"
build_in "$scratch/second" nocheck
# The source package, beside the first build's binaries, from the same tree.
buildpackage "$scratch/first" nocheck -S -d
[[ -f "$scratch/first/triplet_$(dpkg-parsechangelog -l debian/changelog -S Version)_source.changes" ]] ||
  fail "dpkg-buildpackage -S made no source upload"

# A binNMU, as a buildd makes one: a changelog entry for the binaries alone,
# and the build with its tests, which compare the upstream version only.
mkdir -p "$scratch/binnmu"
cp -a "$scratch/tree" "$scratch/binnmu/triplet-$upstream"
changelog=$scratch/binnmu/triplet-$upstream/debian/changelog
{
  printf 'triplet (%s+b1) unstable; urgency=low, binary-only=yes\n\n' "$(dpkg-parsechangelog -l debian/changelog -S Version)"
  printf '  * Binary-only non-maintainer upload for %s; no source changes.\n' "$(dpkg-architecture -qDEB_HOST_ARCH)"
  printf '  * Rebuild.\n\n -- buildd <buildd@example.org>  %s\n\n' "$(date -R -u -d @0)"
  cat debian/changelog
} > "$changelog.new"
mv "$changelog.new" "$changelog"
buildpackage "$scratch/binnmu" "" -b
grep -q '100% tests passed' "$scratch/binnmu/build.log" || fail "the binNMU's dh_auto_test ran no tests"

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

# The Vim add-on where vim-addon-manager finds it: the files its registry entry names.
dpkg-deb -c "$scratch"/first/triplet_*.deb | awk '{ print $6 }' > "$scratch/contents"
for file in usr/share/vim/registry/triplet.yaml $(sed -n 's|^  - |usr/share/vim/addons/|p' debian/vim-registry/triplet.yaml); do
  grep -qxF "./$file" "$scratch/contents" || { grep vim "$scratch/contents"; fail "the package has no $file"; }
done

# Every tag at every level is shown; errors and warnings fail, but for the
# first upload's missing bug to close, which debian/README.source explains.
for changes in "$scratch"/first/*.changes; do
  lintian --fail-on error,warning --pedantic --display-info --display-experimental --tag-display-limit 0 \
    --suppress-tags initial-upload-closes-no-bugs "$changes" || fail "lintian reports errors or warnings on $changes"
done

installed=yes
autopkgtest "$scratch"/first/*.deb "$scratch/first/triplet-$upstream/" -- null >"$scratch/autopkgtest.log" 2>&1 ||
  { tail -n 60 "$scratch/autopkgtest.log"; fail "autopkgtest failed"; }
grep -E '^[a-z0-9-]+ +PASS' "$scratch/autopkgtest.log" || fail "autopkgtest passed no test"
du -b "$scratch"/first/*.deb
echo "Debian packages: built twice with the same bytes, lintian clean, autopkgtest passed"
