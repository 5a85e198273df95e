# Linux on i686 (i686-linux-gnu), tested under qemu-i386.
set(TRIPLET_CROSS_TRIPLE i686-linux-gnu)
set(TRIPLET_CROSS_PROCESSOR i686)
set(TRIPLET_CROSS_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux.cmake)
