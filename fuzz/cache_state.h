// Engine B's result caches as they stood at one moment, to be put back: a call and its reference
// must start from the same caches, since a drawn cache may hold outputs that the grid does not
// give, and every call leaves the caches it used otherwise than it found them.
#pragma once

#include <cstring>
#include <vector>

#include "transform/color_transform.h"

namespace vfuzz {

class CacheState {
  public:
    explicit CacheState(ColorTransform* t) : t_(t), blocks_(t->linkCount) {
        for (uint32_t k = 0; k < t->linkCount; ++k) {
            const veldrina::CustomLink& link = t->links[k];
            if (link.cacheBlock != nullptr) {
                blocks_[k].assign(link.cacheBlock, link.cacheBlock + link.cacheBlockSize);
            }
        }
    }

    void Restore() const {
        for (uint32_t k = 0; k < t_->linkCount; ++k) {
            if (!blocks_[k].empty()) {
                std::memcpy(t_->links[k].cacheBlock, blocks_[k].data(), blocks_[k].size());
            }
        }
    }

  private:
    ColorTransform* t_;
    std::vector<std::vector<uint8_t>> blocks_;
};

}  // namespace vfuzz
