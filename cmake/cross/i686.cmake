# Linux on i686 (i686-linux-gnu), tested under qemu-i386.
set(TRIPLET_CROSS_TRIPLE i686-linux-gnu)
set(TRIPLET_CROSS_PROCESSOR i686)
set(TRIPLET_CROSS_QEMU qemu-i386)
include(${CMAKE_CURRENT_LIST_DIR}/linux.cmake)
# Under qemu-i386 (7.2) a dynamically linked program never gets through a
# fork or a new thread: it spins in the C library before the system call.
# Linked statically it does both. The run-level tests fork for every run and
# read the program's output on a thread.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(TRIPLET_STATIC_TEST_PROGRAMS ON)
