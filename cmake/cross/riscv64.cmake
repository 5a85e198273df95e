# Linux on riscv64 (riscv64-linux-gnu), tested under qemu-riscv64.
set(TRIPLET_CROSS_TRIPLE riscv64-linux-gnu)
set(TRIPLET_CROSS_PROCESSOR riscv64)
set(TRIPLET_CROSS_QEMU qemu-riscv64)
include(${CMAKE_CURRENT_LIST_DIR}/linux.cmake)
