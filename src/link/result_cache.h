// Engine B's result cache: five entries of (key, result) in a block of the transform image.
//
// Entry i starts at byte i x (key + result bytes); the key is the raw input pixel as it stands in
// the stage's input row (every channel), the result the raw output pixel. Entries 0 and 1 are fixed
// (read, never written); every interpolated output goes into the rotating entries 2, 3, 4 in turn,
// starting again at entry 2 in every call. The transform image supplies the initial content; the
// cache is never initialised, cleared or checked, and a key that matches answers unconditionally.
//
// Per call: lastKey and lastResult start as entry 0's key and result, so entry 0 acts as the
// previous pixel of every call; insertPos starts at 0.
#pragma once

#include <cstdint>
#include <cstring>

namespace veldrina {

template <class In, class Out>
class ResultCache {
  public:
    using Key = typename In::Key;
    using Result = typename Out::Key;
    static constexpr uint32_t kKeyBytes = In::kBytes;
    static constexpr uint32_t kResultBytes = Out::kBytes;
    static constexpr uint32_t kEntryBytes = kKeyBytes + kResultBytes;
    static constexpr uint32_t kEntries = 5;
    static constexpr uint32_t kFirstRotating = 2;
    static constexpr uint32_t kRotatingEntries = 3;
    static constexpr uint32_t kBlockBytes = kEntries * kEntryBytes;
    static_assert(sizeof(Key) == kKeyBytes && sizeof(Result) == kResultBytes);

    // The keys are held here as well as in the block: only Remember writes the block's keys
    // during a call, and it writes both.
    // The key of the call's first pixel is not needed here: entry 0 stands for the previous one.
    ResultCache(uint8_t* block, Key /*firstKey*/) : block_(block) {
        for (uint32_t e = 0; e < kEntries; ++e) {
            std::memcpy(&keys_[e], block_ + e * kEntryBytes, kKeyBytes);
        }
        lastKey_ = keys_[0];
        lastResult_ = ResultOf(0);
    }

    // Looks the key up: the previous pixel's key first, then entries 0 to 4 in order. A hit
    // gives the result in `out`. On rows of ever new colours (photographs) the probe is five
    // comparisons with the keys held here and five branches that are rarely taken.
    bool Answer(Key key, Result& out) {
        if (key == lastKey_) {
            out = lastResult_;
            return true;
        }
        lastKey_ = key;
        for (uint32_t e = 0; e < kEntries; ++e) {
            if (__builtin_expect(keys_[e] == key, 0)) {
                lastResult_ = ResultOf(e);
                out = lastResult_;
                return true;
            }
        }
        return false;
    }

    // Stores an interpolated output in the next rotating entry.
    void Remember(Key key, Result out) {
        const uint32_t e = kFirstRotating + insertPos_;
        uint8_t* entry = block_ + e * kEntryBytes;
        std::memcpy(entry, &key, kKeyBytes);
        std::memcpy(entry + kKeyBytes, &out, kResultBytes);
        keys_[e] = key;
        insertPos_ = insertPos_ + 1 == kRotatingEntries ? 0 : insertPos_ + 1;
        lastResult_ = out;
    }

  private:
    Result ResultOf(uint32_t e) const {
        Result result;
        std::memcpy(&result, block_ + e * kEntryBytes + kKeyBytes, kResultBytes);
        return result;
    }

    uint8_t* block_;
    Key keys_[kEntries];
    Key lastKey_;
    Result lastResult_;
    uint32_t insertPos_ = 0;
};

}  // namespace veldrina
