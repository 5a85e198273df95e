#!/usr/bin/env bash
# Installs a Release build under a scratch prefix, builds the Debian package,
# lists it, checks it with lintian (no error, no warning), unpacks it into a
# scratch root and runs the unpacked program on the example.
set -euo pipefail
cd "$(dirname "$0")/../.."

fail() { echo "package test: $*" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cmake --preset release >/dev/null
cmake --build --preset release >/dev/null

cmake --install build/release --prefix "$scratch/prefix" >/dev/null
for path in bin/triplet bin/triplet-dump bin/triplet-lint bin/triplet-lsp share/man/man1/triplet.1.gz \
            share/man/man1/triplet-dump.1.gz share/man/man1/triplet-lint.1.gz share/man/man1/triplet-lsp.1.gz \
            share/doc/triplet/README.md share/doc/triplet/code-format.md \
            share/doc/triplet/copyright share/doc/triplet/changelog.gz include/triplet/triplet.h lib/libtriplet.a \
            lib/cmake/triplet/tripletConfig.cmake; do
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

# The version is the header's, wherever it shows: in the installed header,
# the CMake package and the companions' --version.
version=$(awk '/^#define TRIPLET_VERSION_(MAJOR|MINOR|PATCH) / { v = v (v == "" ? "" : ".") $3 } END { print v }' \
  "$scratch/prefix/include/triplet/triplet.h")
[[ "$version" =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "the installed header gives no version: $version"
grep -q "^set(PACKAGE_VERSION \"$version\")" "$scratch/prefix/lib/cmake/triplet/tripletConfigVersion.cmake" ||
  fail "the CMake package's version is not the header's $version"
for companion in triplet-dump triplet-lint triplet-lsp; do
  [[ "$("$scratch/prefix/bin/$companion" --version)" == "$companion (triplet) $version" ]] ||
    fail "$companion --version is not the header's $version"
done

# A project of someone else's finds the installed library, translates in
# memory, and gets the very bytes the program writes.
cmake -S tests/package/consumer -B "$scratch/consumer" -DCMAKE_PREFIX_PATH="$scratch/prefix" >/dev/null
cmake --build "$scratch/consumer" >/dev/null
for source in examples/*.src; do
  said=$("$scratch/consumer/translate_file" "$source" "$scratch/library.code") || fail "the consumer failed on $source"
  [[ "$said" == *" lines, library $version" ]] || fail "the consumer said: $said"
  "$scratch/prefix/bin/triplet" "$source" "$scratch/program.code"
  cmp "$scratch/library.code" "$scratch/program.code" || fail "the library's code file for $source differs"
done

(cd build/release && cpack -G DEB >/dev/null)
deb=build/release/triplet_${version}_amd64.deb
dev=build/release/triplet-dev_${version}_amd64.deb
for package in "$deb" "$dev"; do
  [[ -f "$package" ]] || fail "no $package"
  [[ "$(dpkg-deb -f "$package" Version)" == "$version" ]] || fail "the version of $package is not $version"
done
contents_of() {  # contents_of PACKAGE PATH...: every PATH is in PACKAGE
  local package=$1 listing path
  shift
  listing=$(dpkg-deb -c "$package")
  for path in "$@"; do grep -q " $path\$" <<< "$listing" || fail "$package lacks $path"; done
}
contents_of "$deb" ./usr/bin/triplet ./usr/bin/triplet-dump ./usr/bin/triplet-lint ./usr/bin/triplet-lsp \
  ./usr/share/man/man1/triplet-lsp.1.gz ./usr/share/man/man1/triplet.1.gz \
  ./usr/share/doc/triplet/copyright
contents_of "$dev" ./usr/lib/libtriplet.a ./usr/include/triplet/triplet.h ./usr/lib/cmake/triplet/tripletConfig.cmake \
  ./usr/share/doc/triplet-dev/copyright
if dpkg-deb -c "$deb" | grep -q libtriplet.a; then fail "$deb carries the library, which is triplet-dev's"; fi

# lintian's E: and W: lines are failures; its I: and N: lines are shown only.
command -v lintian >/dev/null || fail "lintian is not installed (scripts/install-missing lintian=lintian)"
findings=$(lintian --tag-display-limit 0 "$deb" "$dev" 2>&1 || true)
[[ -z "$findings" ]] || echo "$findings"
if grep -qE '^[EW]: ' <<< "$findings"; then fail "lintian reports errors or warnings"; fi

dpkg -x "$deb" "$scratch/root"
"$scratch/root/usr/bin/triplet" examples/demo.src "$scratch/demo.code"
cmp "$scratch/demo.code" examples/demo.code || fail "the installed program's code file differs"
echo "packages: $deb and $dev, version $version: install, list and run; the library builds a consumer that agrees"
