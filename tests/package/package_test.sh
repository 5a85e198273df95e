#!/usr/bin/env bash
# Installs a Release build under a scratch prefix, checks what it holds,
# the library's names and the version everywhere, then uses it as its users
# do (tests/package/installed_test.sh). The Debian packages have their own
# test, tests/package/debian_test.sh.
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() { echo "package test: $*" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --preset release >/dev/null
cmake --build --preset release >/dev/null

# The build tree is no installation: it holds no package file for find_package() to take.
strays=$(find build/release -maxdepth 2 -name 'triplet*Config*.cmake' -not -path '*/installed/*')
[[ -z "$strays" ]] || fail "the build tree holds package files that find_package() would take: $strays"

cmake --install build/release --prefix "$scratch/prefix" >/dev/null
for path in bin/triplet bin/triplet-dump bin/triplet-lint bin/triplet-lsp share/man/man1/triplet.1.gz \
            share/man/man1/triplet-dump.1.gz share/man/man1/triplet-lint.1.gz share/man/man1/triplet-lsp.1.gz \
            share/doc/triplet/README.md share/doc/triplet/docs/code-format.md share/doc/triplet/LICENSE \
            share/doc/triplet/examples/demo.src include/triplet/triplet.h lib/libtriplet.a \
            lib/cmake/triplet/tripletConfig.cmake share/cmake/tripletTools/tripletToolsConfig.cmake \
            share/cmake/tripletTools/tripletAddCode.cmake lib/pkgconfig/triplet.pc; do
  [[ -f "$scratch/prefix/$path" ]] || fail "cmake --install did not put $path"
done

# The library defines nothing outside triplet::v1, its inside included, so
# that two major versions can never be mixed in one program unnoticed: no
# global name (but the compiler's own DW.ref), and no name of triplet's,
# weak or not, in another namespace.
strays=$(nm -C --defined-only --extern-only "$scratch/prefix/lib/libtriplet.a" |
         awk '$2 ~ /^[TDBRWV]$/ { $1 = ""; $2 = ""; sub(/^ +/, ""); print }' |
         grep -E '^triplet::|^[^:<( ]+(\(|$)' | grep -vE '^triplet::v1::|^DW\.ref\.' || true)
[[ -z "$strays" ]] || fail "libtriplet.a defines names outside its namespaces:"$'\n'"$strays"

# The library needs nothing more to link: its package names no link
# dependency, not even an empty one of the build's own.
if grep -q 'INTERFACE_LINK_LIBRARIES' "$scratch/prefix/lib/cmake/triplet/tripletTargets.cmake"; then
  fail "the CMake package gives the library link dependencies: $(grep INTERFACE_LINK_LIBRARIES \
    "$scratch/prefix/lib/cmake/triplet/tripletTargets.cmake")"
fi

# The library's package holds the library alone, and the tools' package the
# programs alone, so that one architecture's library and another's tools can
# be installed side by side.
grep -q 'triplet::translator' "$scratch/prefix/lib/cmake/triplet/tripletTargets.cmake" &&
  fail "the library's CMake package holds the programs"
grep -q 'triplet::triplet' "$scratch/prefix/share/cmake/tripletTools/tripletToolsTargets.cmake" &&
  fail "the tools' CMake package holds the library"

# The version is the header's, wherever it shows: in the installed header,
# the CMake package and the companions' --version.
version=$(awk '/^#define TRIPLET_VERSION_(MAJOR|MINOR|PATCH) / { v = v (v == "" ? "" : ".") $3 } END { print v }' \
  "$scratch/prefix/include/triplet/triplet.h")
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "the installed header gives no version: $version"
for version_file in lib/cmake/triplet/tripletConfigVersion.cmake share/cmake/tripletTools/tripletToolsConfigVersion.cmake; do
  grep -q "^set(PACKAGE_VERSION \"$version\")" "$scratch/prefix/$version_file" ||
    fail "the CMake package's version in $version_file is not the header's $version"
done
for companion in triplet-dump triplet-lint triplet-lsp; do
  [[ "$("$scratch/prefix/bin/$companion" --version)" == "$companion (triplet) $version" ]] ||
    fail "$companion --version is not the header's $version"
done

# The Debian packages carry the same upstream version, whatever Debian adds
# behind it (a revision, a binNMU's +b1, an NMU's +nmu1).
debian_version=$(dpkg-parsechangelog -l debian/changelog -S Version)
[[ "$debian_version" == "$version" || "$debian_version" =~ ^${version//./\.}[-+~] ]] ||
  fail "debian/changelog's version $debian_version is not the header's $version"

# Everything a user of the installation does, under the scratch prefix.
bash tests/package/installed_test.sh "$scratch/prefix"
