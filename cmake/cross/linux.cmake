# Cross-compiles for Linux on another architecture with Debian's cross
# compilers (g++-TRIPLE), and runs what it builds under qemu-user with the
# target's libraries from /usr/TRIPLE. Each architecture's file sets
# TRIPLET_CROSS_TRIPLE, TRIPLET_CROSS_PROCESSOR and TRIPLET_CROSS_QEMU, then
# includes this one.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${TRIPLET_CROSS_PROCESSOR})
set(CMAKE_C_COMPILER ${TRIPLET_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${TRIPLET_CROSS_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${TRIPLET_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# The target's libraries are those of /usr/TRIPLE alone, named to its loader
# too: where the machine also has the target architecture's own libraries
# (libc6:arm64, for the Debian packages' cross build), the loader would take
# them from /usr/lib/TRIPLE otherwise, beside the cross toolchain's loader,
# and a program that forks would hang.
find_program(TRIPLET_QEMU ${TRIPLET_CROSS_QEMU})
if(TRIPLET_QEMU)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${TRIPLET_QEMU} -L /usr/${TRIPLET_CROSS_TRIPLE}
                                    -E LD_LIBRARY_PATH=/usr/${TRIPLET_CROSS_TRIPLE}/lib)
endif()
