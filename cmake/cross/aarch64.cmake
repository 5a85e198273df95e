# Linux on aarch64 (aarch64-linux-gnu), tested under qemu-aarch64.
set(TRIPLET_CROSS_TRIPLE aarch64-linux-gnu)
set(TRIPLET_CROSS_PROCESSOR aarch64)
set(TRIPLET_CROSS_QEMU qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux.cmake)
