# Linux on armel (arm-linux-gnueabi, soft float), tested under qemu-arm.
set(TRIPLET_CROSS_TRIPLE arm-linux-gnueabi)
set(TRIPLET_CROSS_PROCESSOR arm)
set(TRIPLET_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux.cmake)
