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
    static constexpr uint32_t kKeyBytes = In::kBytes;
    static constexpr uint32_t kResultBytes = Out::kBytes;
    static constexpr uint32_t kEntryBytes = kKeyBytes + kResultBytes;
    static constexpr uint32_t kEntries = 5;
    static constexpr uint32_t kFirstRotating = 2;
    static constexpr uint32_t kRotatingEntries = 3;
    static constexpr uint32_t kBlockBytes = kEntries * kEntryBytes;
    static_assert(sizeof(Key) == kKeyBytes);

    explicit ResultCache(uint8_t* block) : block_(block), lastKey_(KeyOf(0)) {
        std::memcpy(lastResult_, ResultOf(0), kResultBytes);
    }

    // Looks the key up: the previous pixel's key first, then entries 0 to 4 in order. A hit
    // copies the result to `out`.
    bool Answer(Key key, uint8_t* out) {
        if (key == lastKey_) {
            std::memcpy(out, lastResult_, kResultBytes);
            return true;
        }
        lastKey_ = key;
        for (uint32_t e = 0; e < kEntries; ++e) {
            if (KeyOf(e) == key) {
                std::memcpy(lastResult_, ResultOf(e), kResultBytes);
                std::memcpy(out, lastResult_, kResultBytes);
                return true;
            }
        }
        return false;
    }

    // Stores an interpolated output in the next rotating entry.
    void Remember(Key key, const uint8_t* out) {
        uint8_t* entry = block_ + (kFirstRotating + insertPos_) * kEntryBytes;
        std::memcpy(entry, &key, kKeyBytes);
        std::memcpy(entry + kKeyBytes, out, kResultBytes);
        insertPos_ = insertPos_ + 1 == kRotatingEntries ? 0 : insertPos_ + 1;
        std::memcpy(lastResult_, out, kResultBytes);
    }

  private:
    Key KeyOf(uint32_t e) const {
        Key key;
        std::memcpy(&key, block_ + e * kEntryBytes, kKeyBytes);
        return key;
    }
    const uint8_t* ResultOf(uint32_t e) const { return block_ + e * kEntryBytes + kKeyBytes; }

    uint8_t* block_;
    Key lastKey_;
    uint8_t lastResult_[kResultBytes];
    uint32_t insertPos_ = 0;
};

}  // namespace veldrina
