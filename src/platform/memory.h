// The library's only way to memory: the platform's EngAllocMem/EngFreeMem. Every temporary
// buffer of a call is zero-filled and carries the library's pool tag.
#pragma once

#include <cstdint>

#include "veldrina/veldrina.h"

namespace veldrina {

// The pool tag: the bytes "Dcms" in memory.
inline constexpr uint32_t kPoolTag = 0x736D6344u;

// Allocates `size` zero-filled bytes with the library's tag. A size that does not fit the
// allocator's 32-bit size argument is refused (null) instead of being truncated.
inline void* AllocZeroed(uint64_t size) {
    if (size > UINT32_MAX) {
        return nullptr;
    }
    return EngAllocMem(FL_ZERO_MEMORY, static_cast<uint32_t>(size), kPoolTag);
}

inline void FreeBlock(void* block) {
    EngFreeMem(block);
}

}  // namespace veldrina
