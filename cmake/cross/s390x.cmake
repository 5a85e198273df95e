# Linux on s390x (s390x-linux-gnu), tested under qemu-s390x.
set(TRIPLET_CROSS_TRIPLE s390x-linux-gnu)
set(TRIPLET_CROSS_PROCESSOR s390x)
set(TRIPLET_CROSS_QEMU qemu-s390x)
include(${CMAKE_CURRENT_LIST_DIR}/linux.cmake)
