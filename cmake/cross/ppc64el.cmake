# Linux on ppc64el (powerpc64le-linux-gnu), tested under qemu-ppc64le.
set(TRIPLET_CROSS_TRIPLE powerpc64le-linux-gnu)
set(TRIPLET_CROSS_PROCESSOR ppc64le)
set(TRIPLET_CROSS_QEMU qemu-ppc64le)
include(${CMAKE_CURRENT_LIST_DIR}/linux.cmake)
