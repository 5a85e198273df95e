#!/bin/sh
# The static triplet in a root that holds only it and the example's source,
# with an empty environment: it translates the example, and reports a failure,
# as anywhere. A chroot needs root; elsewhere a user namespace of its own
# stands in, where the system allows one.
#   empty_root_test.sh TRIPLET EXAMPLES SCRATCH
set -eu
triplet=$1 examples=$2 root=$3
rm -rf "$root"
mkdir -p "$root"
cp "$triplet" "$root/triplet"
cp "$examples/demo.src" "$root/demo.src"
chroot=$(command -v chroot) unshare=$(command -v unshare || echo unshare)
if [ "$(id -u)" -eq 0 ]; then
  enter() { env -i "$chroot" "$root" "$@"; }
elif "$unshare" --user --map-root-user true 2>/dev/null; then
  enter() { env -i "$unshare" --user --map-root-user "$chroot" "$root" "$@"; }
else
  echo "neither root nor a user namespace: no empty root can be made here"
  exit 1
fi

status=0
enter /triplet /demo.src /demo.code || status=$?
[ "$status" -eq 0 ] || { echo "the example: status $status"; exit 1; }
cmp "$root/demo.code" "$examples/demo.code"

out=$(enter /triplet /missing.src /old.code) || status=$?
[ "$status" -eq 2 ] || { echo "a missing source: status $status"; exit 1; }
[ "$out" = "$(printf 'Runtime error 002 at 0000:0002.\r')" ] || { echo "a missing source: the report: $out"; exit 1; }
echo "the static triplet runs in an empty root"
