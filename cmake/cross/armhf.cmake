# Linux on armhf (arm-linux-gnueabihf), tested under qemu-arm.
set(TRIPLET_CROSS_TRIPLE arm-linux-gnueabihf)
set(TRIPLET_CROSS_PROCESSOR arm)
set(TRIPLET_CROSS_QEMU qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux.cmake)
