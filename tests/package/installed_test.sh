#!/usr/bin/env bash
# What a user of the installed programs and library does, against the
# installation under PREFIX (/usr for the Debian packages):
#   tests/package/installed_test.sh PREFIX
# The programs translate, lint and dump the examples; other projects build
# on the library through CMake and through pkg-config, and translate their
# sources with triplet_add_code(), the Make rule and (where meson is
# installed) the Meson generator that docs/building-with-triplet.md gives.
set -euo pipefail
cd "$(dirname "$0")/../.."

prefix=$(cd "$1" && pwd)
fail() { echo "installed test: $*" >&2; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
bin=$prefix/bin
export PATH=$bin:$PATH

# The programs on the examples: the code files as kept, a lint with no
# finding and one with findings, and a dump that gives the same code file again.
for source in examples/*.src; do
  "$bin/triplet" "$source" "$scratch/out.code"
  cmp "$scratch/out.code" "${source%.src}.code" || fail "triplet's code file for $source differs"
done
"$bin/triplet-lint" examples/demo.src || fail "triplet-lint found something in examples/demo.src"
status=0
"$bin/triplet-lint" examples/carried.src > "$scratch/findings" || status=$?
[[ $status -eq 1 && -s "$scratch/findings" ]] || fail "triplet-lint ended with $status on examples/carried.src"
"$bin/triplet-dump" --source examples/carried.code > "$scratch/recovered.src"
"$bin/triplet" "$scratch/recovered.src" "$scratch/recovered.code"
cmp "$scratch/recovered.code" examples/carried.code || fail "the source triplet-dump recovers gives another code file"

# The installed documents link to each other as they do in the tree.
sh tests/docs/links_test.sh --installed "$prefix/share/doc/triplet" || fail "a link of the installed documents does not resolve"

# Builds of other projects find the library by the installed files alone.
pkgconfig_dir=$(dirname "$(find "$prefix/lib" -name triplet.pc -path '*pkgconfig*' | head -n 1)")
cmake -S tests/package/consumer -B "$scratch/consumer" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$scratch/consumer" >/dev/null
PKG_CONFIG_PATH=$pkgconfig_dir c++ -std=c++20 -o "$scratch/pkg_consumer" tests/package/consumer/translate_file.cpp \
  $(PKG_CONFIG_PATH=$pkgconfig_dir pkg-config --cflags --libs triplet)
[[ "$(PKG_CONFIG_PATH=$pkgconfig_dir pkg-config --variable=triplet triplet)" -ef "$bin/triplet" ]] ||
  fail "pkg-config's variable triplet does not name $bin/triplet"
# Its paths in their plain form, which pkg-config can leave out where they are the system's.
flags=$(PKG_CONFIG_PATH=$pkgconfig_dir pkg-config --cflags --libs --variable=triplet triplet)
[[ "$flags" != *..* && "$flags" != *//* ]] || fail "pkg-config gives paths that are not plain: $flags"
# A fully static program links with what --static gives and nothing more.
PKG_CONFIG_PATH=$pkgconfig_dir c++ -std=c++20 -static -o "$scratch/static_consumer" \
  tests/package/consumer/translate_file.cpp $(PKG_CONFIG_PATH=$pkgconfig_dir pkg-config --static --cflags --libs triplet) ||
  fail "a static program did not link with pkg-config --static"
for source in examples/*.src; do
  for consumer in "$scratch/consumer/translate_file" "$scratch/pkg_consumer" "$scratch/static_consumer"; do
    "$consumer" "$source" "$scratch/library.code" >/dev/null || fail "$consumer failed on $source"
    cmp "$scratch/library.code" "${source%.src}.code" || fail "$consumer's code file for $source differs"
  done
done

# A block of docs/building-with-triplet.md, word for word.
guide=$PWD/docs/building-with-triplet.md
block_of() { awk -v fence="\`\`\`$1" '$0 == "```" { on = 0 } on { print } $0 == fence { on = 1 }' "$guide"; }
mtimes() { stat -c '%n %.9Y' "$@"; }

# triplet_add_code(): the code files and listings as the programs write
# them; a build with nothing changed remakes nothing; a touched source
# remakes its own code file alone; a failed translation fails the build
# and leaves no code file behind.
project=$scratch/add_code
mkdir -p "$project/sources"
cp examples/*.src "$project/sources/"
names=(carried demo every-mnemonic)
cmake -S tests/package/code_consumer -B "$project/build" -DCMAKE_PREFIX_PATH="$prefix" \
  "-DSOURCES=$project/sources/carried.src;$project/sources/demo.src;$project/sources/every-mnemonic.src" >/dev/null
cmake --build "$project/build" >/dev/null
code=$project/build/code
for name in "${names[@]}"; do
  cmp "$code/$name.code" "examples/$name.code" || fail "triplet_add_code's $name.code differs"
  "$bin/triplet-lint" --listing "examples/$name.src" > "$scratch/listing" || true
  cmp "$code/$name.lst" "$scratch/listing" || fail "triplet_add_code's $name.lst is not triplet-lint's listing"
done
before=$(mtimes "$code"/*)
cmake --build "$project/build" >/dev/null
[[ "$(mtimes "$code"/*)" == "$before" ]] || fail "a build with nothing changed remade a code file"
touch "$project/sources/demo.src"
cmake --build "$project/build" >/dev/null
after=$(mtimes "$code"/*)
changed=$({ diff <(echo "$before") <(echo "$after") || true; } | sed -n 's/^> \([^ ]*\) .*/\1/p' | xargs -n1 basename | sort | xargs)
[[ "$changed" == "demo.code demo.lst" ]] || fail "touching demo.src remade: $changed"
# A new translator remakes every code file (not tried on the system's own).
if [[ "$prefix" != /usr ]]; then
  touch "$bin/triplet"
  cmake --build "$project/build" >/dev/null
  for name in "${names[@]}"; do
    [[ ! "$code/$name.code" -ot "$bin/triplet" ]] ||
      fail "a new triplet did not remake $name.code"
  done
fi
rm "$project/sources/every-mnemonic.src"
mkdir "$project/sources/every-mnemonic.src"  # a source that cannot be read
if cmake --build "$project/build" >/dev/null 2>&1; then fail "a source that cannot be read built"; fi
leftovers=$(find "$code" -name 'every-mnemonic.code*')
[[ -z "$leftovers" ]] || fail "a failed translation left a code file behind: $leftovers"
cmake -S tests/package/code_consumer -B "$scratch/missing" -DCMAKE_PREFIX_PATH="$prefix" \
  "-DSOURCES=$project/sources/gone.src" >/dev/null
if cmake --build "$scratch/missing" >/dev/null 2>&1; then fail "a missing source built"; fi
[[ ! -e "$scratch/missing/code/gone.code" ]] || fail "a missing source left a code file"

# The package found from within a function, and a second target that takes
# the code files as its inputs, built with many jobs at once, three times
# over: every code file made, and no two makes of one meet.
for run in 1 2 3; do
  cmake -S tests/package/code_consumer -B "$scratch/helper" -DCMAKE_PREFIX_PATH="$prefix" -DFIND_IN_FUNCTION=ON \
    -DSECOND_TARGET=ON "-DSOURCES=$PWD/examples/carried.src;$PWD/examples/demo.src;$PWD/examples/every-mnemonic.src" \
    >/dev/null
  cmake --build "$scratch/helper" --clean-first --parallel 24 >/dev/null || fail "a build with many jobs failed"
  for name in "${names[@]}"; do
    cmp "$scratch/helper/code/$name.code" "examples/$name.code" || fail "a build with many jobs gave no $name.code"
  done
done

# The package found in a folder of its own, its targets made global, and
# triplet_add_code() called in the folder above.
cmake -S tests/package/code_consumer -B "$scratch/subfolder" -DCMAKE_PREFIX_PATH="$prefix" -DFIND_IN_SUBFOLDER=ON \
  "-DSOURCES=$PWD/examples/demo.src" >/dev/null || fail "a package found in a subfolder gave no triplet_add_code()"
cmake --build "$scratch/subfolder" >/dev/null || fail "a package found in a subfolder did not build"
cmp "$scratch/subfolder/code/demo.code" examples/demo.code || fail "a package found in a subfolder gave another demo.code"

# A source the build makes, a dependency of its own, an output folder only
# the build knows; and two calls that would make one code file, refused by
# the function itself.
edges=$scratch/edges
mkdir "$edges"
cp tests/package/code_edges/CMakeLists.txt "$edges/"
touch "$edges/extra.txt"
cmake -S "$edges" -B "$edges/build" -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_BUILD_TYPE=Release \
  "-DEXAMPLE=$PWD/examples/demo.src" >/dev/null
[[ ! -e "$edges/build/code/\$<CONFIG>" ]] || fail "an output folder of a generator expression was made as it is written"
cmake --build "$edges/build" >/dev/null || fail "a source the build makes did not build"
cmp "$edges/build/code/Release/made.code" examples/demo.code || fail "a source the build makes gave another code file"
before=$(mtimes "$edges/build/code/Release/made.code")
sleep 1
touch "$edges/extra.txt"
cmake --build "$edges/build" >/dev/null
[[ "$(mtimes "$edges/build/code/Release/made.code")" != "$before" ]] || fail "a changed dependency did not remake the code file"
if message=$(cmake -S "$edges" -B "$edges/two" -DCMAKE_PREFIX_PATH="$prefix" -DTWO_CALLS=ON \
               "-DEXAMPLE=$PWD/examples/demo.src" 2>&1); then
  fail "two calls that give one code file were taken"
fi
message=$(tr -s ' \n' '  ' <<< "$message")  # as CMake wraps it
[[ "$message" == *"triplet_add_code: other/extra.src of second gives"*"which a source of first gives already"* ]] ||
  fail "two calls that give one code file are not said by the function: $message"

# A project of LANGUAGES NONE finds the tools by their own package, and keeps
# its sources' folders in the code files' paths.
tools=$scratch/tools
mkdir -p "$tools/boot" "$tools/app"
cp tests/package/tools_consumer/CMakeLists.txt "$tools/"
cp examples/demo.src "$tools/boot/main.src"
cp examples/carried.src "$tools/app/main.src"
cmake -S "$tools" -B "$tools/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null || fail "LANGUAGES NONE found no tools"
cmake --build "$tools/build" >/dev/null
cmp "$tools/build/code/boot/main.code" examples/demo.code || fail "KEEP_FOLDERS gave no boot/main.code"
cmp "$tools/build/code/app/main.code" examples/carried.code || fail "KEEP_FOLDERS gave no app/main.code"

# A cross build that finds the package in a staging root of the target,
# whose translator the build machine cannot run: it fails, unless the
# build machine's translator is named.
staging=$scratch/staging
mkdir -p "$staging/usr"
cp -a "$prefix/share" "$prefix/bin" "$staging/usr/"
printf '#!/bin/sh
echo "Syntax error: \"(\" unexpected"
exit 2
' > "$staging/usr/bin/triplet"
cat > "$scratch/target.cmake" <<EOF_TOOLCHAIN
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_FIND_ROOT_PATH "$staging")
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
EOF_TOOLCHAIN
cross_build() {  # cross_build FOLDER [CMAKE ARGUMENT]: configure and build the tools consumer for the target
  cmake -S "$tools" -B "$1" --toolchain "$scratch/target.cmake" -DCMAKE_PREFIX_PATH=/usr "${@:2}" >/dev/null &&
    cmake --build "$1" >/dev/null 2>&1
}
if cross_build "$tools/target"; then fail "a cross build ran a translator it cannot run, and succeeded"; fi
cross_build "$tools/host" -DTRIPLET_HOST_TRANSLATOR="$bin/triplet" ||
  fail "a cross build with the build machine's translator named failed"
cmp "$tools/host/code/boot/main.code" examples/demo.code || fail "the host translator gave another boot/main.code"

# A program without C++20 meets one clear message, and no other.
printf '#include <triplet/triplet.h>\nint main() {}\n' > "$scratch/old.cpp"
if message=$(c++ -std=c++17 -fsyntax-only -I"$prefix/include" "$scratch/old.cpp" 2>&1); then
  fail "the header builds without C++20"
fi
[[ "$(grep -c 'error:' <<< "$message")" == 1 && "$message" == *"needs C++20"* ]] ||
  fail "without C++20 the header says more than one thing: $message"

# The CMake and pkg-config blocks of the guide, as they stand.
mkdir "$scratch/guide"
cp examples/demo.src "$scratch/guide/boot.src"
cp examples/carried.src "$scratch/guide/main.src"
cp tests/package/consumer/translate_file.cpp "$scratch/guide/reader.cpp"
block_of cmake > "$scratch/guide/CMakeLists.txt"
cmake -S "$scratch/guide" -B "$scratch/guide/build" -DCMAKE_PREFIX_PATH="$prefix" >/dev/null
cmake --build "$scratch/guide/build" >/dev/null
cmp "$scratch/guide/build/main.code" examples/carried.code || fail "the guide's CMake block gave another main.code"
[[ -s "$scratch/guide/build/boot.lst" ]] || fail "the guide's CMake block gave no listing"
(cd "$scratch/guide" && PKG_CONFIG_PATH=$pkgconfig_dir bash -e <(block_of sh)) || fail "the guide's pkg-config block failed"
"$scratch/guide/reader" "$scratch/guide/boot.src" "$scratch/guide/reader.code" >/dev/null
cmp "$scratch/guide/boot.code" examples/demo.code || fail "the guide's pkg-config block gave another boot.code"
cmp "$scratch/guide/reader.code" examples/demo.code || fail "the guide's reader gave another code file"

# The Make rule: the code files, nothing remade a second time, and a failed
# run's code file removed.
mkdir "$scratch/make"
cp examples/demo.src examples/carried.src "$scratch/make/"
block_of make > "$scratch/make/Makefile"
make -s -C "$scratch/make" >/dev/null
cmp "$scratch/make/demo.code" examples/demo.code || fail "the Make rule's demo.code differs"
[[ "$(make -C "$scratch/make" 2>&1)" == *"Nothing to be done"* ]] || fail "Make remade code files with nothing changed"
mkdir "$scratch/make/broken.src"
if make -s -C "$scratch/make" >/dev/null 2>&1; then fail "the Make rule built a source that cannot be read"; fi
[[ ! -e "$scratch/make/broken.code" ]] || fail "the Make rule left the failed run's code file"

# The Meson generator, where meson is installed.
if command -v meson >/dev/null; then
  mkdir "$scratch/meson"
  cp examples/demo.src "$scratch/meson/boot.src"
  cp examples/carried.src "$scratch/meson/main.src"
  block_of meson > "$scratch/meson/meson.build"
  meson setup "$scratch/meson/build" "$scratch/meson" >/dev/null
  ninja -C "$scratch/meson/build" >/dev/null
  cat examples/demo.code examples/carried.code | cmp - "$scratch/meson/build/programs.image" ||
    fail "the Meson generator's image differs"
  [[ "$(ninja -C "$scratch/meson/build")" == *"no work to do"* ]] || fail "Ninja remade code files with nothing changed"
else
  echo "installed test: meson is not installed, the Meson generator is left out"
fi
echo "installed under $prefix: the programs, the library by CMake and pkg-config, and triplet_add_code, Make and Meson"
