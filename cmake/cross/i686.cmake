# Linux on i686 (i686-linux-gnu), tested under qemu-i386.
set(TRIPLET_CROSS_TRIPLE i686-linux-gnu)
set(TRIPLET_CROSS_PROCESSOR i686)
set(TRIPLET_CROSS_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux.cmake)
# Under qemu-i386 (7.2) a dynamically linked program's fork never returns in
# the child; linked statically it does. The run-level tests fork for every run.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
