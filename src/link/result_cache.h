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

    // lastKey and lastResult are the row loop's: it answers a pixel that repeats the one before
    // it with that pixel's output, which is what lastKey and lastResult give. At the start of a
    // call they stand for entry 0, and a first pixel with entry 0's key gets entry 0's result
    // from the probe below just as well. So the cache holds only insertPos.
    explicit ResultCache(uint8_t* block) : block_(block) {}

    // Looks the key up in entries 0 to 4 in order; a hit gives that entry's result in `out`.
    // The keys are compared where they lie in the block. On rows of ever new colours
    // (photographs) the probe is five comparisons and five branches that are rarely taken, all
    // to one place, where the entries are searched again for the first that holds the key.
    bool Answer(Key key, Result& out) const {
        if (__builtin_expect(KeyOf(0) == key || KeyOf(1) == key || KeyOf(2) == key ||
                                 KeyOf(3) == key || KeyOf(4) == key,
                             0)) {
            out = FirstResultOf(key);
            return true;
        }
        return false;
    }

    // Stores an interpolated output in the next rotating entry: 2, 3, 4, 2, ...
    void Remember(Key key, Result out) {
        uint8_t* entry = block_ + (kFirstRotating + insertPos_) * kEntryBytes;
        std::memcpy(entry, &key, kKeyBytes);
        std::memcpy(entry + kKeyBytes, &out, kResultBytes);
        insertPos_ = next_[insertPos_];
    }

  private:
    Key KeyOf(size_t e) const {
        Key key;
        std::memcpy(&key, block_ + e * kEntryBytes, kKeyBytes);
        return key;
    }

    // The result of the first entry whose key is `key` (one of them is).
    Result FirstResultOf(Key key) const {
        size_t e = 0;
        while (e + 1 < kEntries && KeyOf(e) != key) {
            ++e;
        }
        Result result;
        std::memcpy(&result, block_ + e * kEntryBytes + kKeyBytes, kResultBytes);
        return result;
    }

    uint8_t* block_;
    size_t insertPos_ = 0;
    uint8_t next_[kRotatingEntries] = {1, 2, 0};  // insertPos + 1 mod 3
};

}  // namespace veldrina
