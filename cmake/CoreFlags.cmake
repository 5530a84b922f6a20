# Flags of the kernel-mode core: no exceptions, no RTTI, no C++ runtime, warnings as errors, and
# in the kernel profile no floating-point or vector registers at all.
set(VELDRINA_CORE_COMPILE_OPTIONS
    -fno-exceptions
    -fno-rtti
    -fno-threadsafe-statics
    -fno-asynchronous-unwind-tables
    -fvisibility=hidden
    -fvisibility-inlines-hidden
    -Wall -Wextra -Wpedantic -Wconversion -Wsign-conversion -Wshadow -Wdouble-promotion
    -Wfloat-conversion -Wcast-align -Wnull-dereference -Werror)
if(VELDRINA_KERNEL_PROFILE)
  list(APPEND VELDRINA_CORE_COMPILE_OPTIONS -mgeneral-regs-only)
endif()

# Warnings for everything else we build (tests, tools, benchmarks).
set(VELDRINA_HOST_COMPILE_OPTIONS -Wall -Wextra -Werror)

function(veldrina_core_flags target)
  target_compile_options(${target} PRIVATE ${VELDRINA_CORE_COMPILE_OPTIONS})
endfunction()
