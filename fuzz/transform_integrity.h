// What a translate call may change in a transform, checked after every call: the result caches,
// the scratch rows and intermediate row, and the chain-driver slot. Everything else (the native
// header and link records, the tone tables, curves, black-generation tables, link table and grid
// tables in the copied image, and any bytes behind the scratch areas) must be as relocation left
// it. One allocation holds all of these, so an overrun from one region into the next shows here
// even where no sanitizer sees it.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "transform/color_transform.h"

namespace vfuzz {

class TransformIntegrity {
  public:
    // `storage` keeps the snapshot of the image; reused from input to input, since mapping
    // megabytes afresh would cost more than the calls it checks.
    TransformIntegrity(const ColorTransform* t, std::vector<uint8_t>& storage)
        : t_(t), snapshot_(&storage) {
        header_ = Header();
        links_.assign(t->links, t->links + t->linkCount);
        uint64_t caches = 0;
        for (uint32_t k = 0; k < t->linkCount; ++k) {
            caches += t->links[k].cacheBlockSize;
        }
        // The caches lie just before the scratch areas, all of them together.
        mutableStart_ =
            static_cast<size_t>(t->scratchRow1 - t->image) - static_cast<size_t>(caches);
        mutableEnd_ = static_cast<size_t>(t->scratchRow1 - t->image) + veldrina::kScratchAreaBytes;
        if (mutableStart_ > mutableEnd_ || mutableEnd_ > t->totalSize) {
            std::fprintf(stderr,
                         "the transform's caches and scratch areas (%zu to %zu) do not lie "
                         "inside its image of %u bytes\n",
                         mutableStart_, mutableEnd_, t->totalSize);
            std::abort();
        }
        storage.assign(t->image, t->image + t->totalSize);
    }

    void Check(const char* after) const {
        const ColorTransform now = Header();
        const bool headerSame = std::memcmp(&now, &header_, sizeof now) == 0;
        const bool linksSame =
            links_.empty() || std::memcmp(links_.data(), t_->links,
                                          links_.size() * sizeof(veldrina::CustomLink)) == 0;
        const uint8_t* was = snapshot_->data();
        const bool before = std::memcmp(was, t_->image, mutableStart_) == 0;
        const bool behind = std::memcmp(was + mutableEnd_, t_->image + mutableEnd_,
                                        t_->totalSize - mutableEnd_) == 0;
        if (!headerSame || !linksSame || !before || !behind) {
            std::fprintf(stderr,
                         "%s changed the transform outside its caches and scratch areas "
                         "(header %d, link records %d, image before %zu %d, behind %zu %d)\n",
                         after, !headerSame, !linksSame, mutableStart_, !before, mutableEnd_,
                         !behind);
            std::abort();
        }
    }

  private:
    ColorTransform Header() const {
        ColorTransform h;
        std::memcpy(&h, t_, sizeof h);
        h.chainDriver = nullptr;
        return h;
    }

    const ColorTransform* t_;
    const std::vector<uint8_t>* snapshot_;
    ColorTransform header_;
    std::vector<veldrina::CustomLink> links_;
    size_t mutableStart_ = 0;
    size_t mutableEnd_ = 0;
};

}  // namespace vfuzz
