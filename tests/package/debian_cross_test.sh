#!/usr/bin/env bash
# The Debian packages as a porter meets them: built for arm64 on this
# machine with Debian's cross toolchain (dpkg-buildpackage -a arm64
# -Pcross,nocheck); then triplet and triplet-dev of this machine installed
# beside the arm64 triplet-dev, and an arm64 program built on the arm64
# library, its source translated in the same build by this machine's
# triplet, and run under qemu-user. The packages are removed again after.
# Needs arm64 as a dpkg architecture, crossbuild-essential-arm64,
# libc6-dev:arm64, libstdc++-12-dev:arm64 and qemu-user (.ci/run installs them).
set -euo pipefail
cd "$(dirname "$0")/../.."

test_name="debian cross test"
purge=(triplet-dev:arm64 triplet-dev:amd64 triplet)
source tests/package/debian_scratch.sh
native=$(dpkg-architecture -qDEB_BUILD_ARCH)

jobs=$(nproc 2>/dev/null || echo 2)
mkdir "$scratch/tree"
git ls-files -z | xargs -0 cp --parents -t "$scratch/tree"
build_for() {  # build_for ARCH: the binary packages for ARCH, without their tests
  mkdir "$scratch/$1"
  cp -a "$scratch/tree" "$scratch/$1/triplet"
  (cd "$scratch/$1/triplet" && DEB_BUILD_OPTIONS="parallel=$jobs nocheck" DEB_BUILD_PROFILES="cross nocheck" \
     dpkg-buildpackage -a "$1" -us -uc -b >"$scratch/$1/build.log" 2>&1) ||
    { tail -n 40 "$scratch/$1/build.log"; fail "dpkg-buildpackage -a $1 failed"; }
}
dpkg-checkbuilddeps -a arm64 -Pcross,nocheck || fail "the arm64 build's dependencies are not met"
build_for arm64
build_for "$native"
mkdir "$scratch/unpacked"
dpkg-deb -x "$scratch"/arm64/triplet_*_arm64.deb "$scratch/unpacked"
readelf -h "$scratch/unpacked/usr/bin/triplet" | grep -q 'AArch64' || fail "the arm64 package holds no AArch64 triplet"

# Co-installed: this machine's programs and library, and arm64's library.
installed=yes
dpkg -i "$scratch/$native"/triplet_*.deb "$scratch/$native"/triplet-dev_*.deb "$scratch"/arm64/triplet-dev_*.deb \
  >"$scratch/install.log" 2>&1 || { cat "$scratch/install.log"; fail "the packages did not install side by side"; }

# An arm64 program on the arm64 library, with demo.src translated by
# this machine's /usr/bin/triplet in the same build, run under qemu-user.
cat > "$scratch/arm64.cmake" <<TOOLCHAIN
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
TOOLCHAIN
cmake -S tests/package/consumer -B "$scratch/consumer" --toolchain "$scratch/arm64.cmake" \
  -DEXAMPLE="$PWD/examples/demo.src" >"$scratch/consumer.log" 2>&1 &&
  cmake --build "$scratch/consumer" >>"$scratch/consumer.log" 2>&1 ||
  { cat "$scratch/consumer.log"; fail "the arm64 consumer did not build"; }
readelf -h "$scratch/consumer/translate_file" | grep -q 'AArch64' || fail "the consumer is not an AArch64 program"
cmp "$scratch/consumer/demo.code" examples/demo.code || fail "this machine's triplet gave another demo.code"
qemu-aarch64 -L /usr/aarch64-linux-gnu -E LD_LIBRARY_PATH=/usr/aarch64-linux-gnu/lib "$scratch/consumer/translate_file" examples/demo.src "$scratch/library.code" \
  >/dev/null || fail "the arm64 consumer failed under qemu-user"
cmp "$scratch/library.code" examples/demo.code || fail "the arm64 library gave another demo.code"
echo "Debian packages for arm64: cross-built, installed beside $native's, and an arm64 consumer built and run"
