#!/bin/sh
# freestanding_test.sh NM "OBJECTS" [EMULATOR...] PROGRAM: the reading side's
# program runs (through the emulator's words, where a cross build has them)
# and ends with 0, and its objects ask the runtimes for no system call, no
# allocation and no exception (the names below, as the linker sees them).
set -eu
nm=$1
objects=$2
shift 2
"$@" || { echo "the reading side's program ended with $?"; exit 1; }
# Each object, and the names that no object may ask for: the system's calls,
# the heap's and the exceptions' (C++ names as the linker spells them).
asked=$(for object in $(echo "$objects" | tr ';' ' '); do "$nm" -u "$object"; done | awk '{ print $NF }' | sort -u)
forbidden=$(echo "$asked" | grep -xE 'open|open64|read|write|close|fstat|fstat64|stat|stat64|poll|ioctl|fcntl|fcntl64|isatty|dup2|sigaction|sigprocmask|raise|_exit|exit|malloc|calloc|realloc|free|_Znwm|_Znam|_Znwj|_Znaj|_ZnwmSt11align_val_t|__cxa_throw|__cxa_allocate_exception|__cxa_begin_catch|_Unwind_Resume|__gxx_personality_v0|fopen|fwrite|fread|printf|puts' || true)
if [ -n "$forbidden" ]; then
  echo "the reading side asks for:"
  echo "$forbidden"
  exit 1
fi
echo "the reading side runs, asking for no system call, allocation or exception"
