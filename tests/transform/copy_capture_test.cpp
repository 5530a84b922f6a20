// CopyColorTransformMToH on an image that another thread of the caller rewrites while it is
// copied: the block must be sized, filled and relocated from one consistent reading, whatever the
// caller's memory holds from one moment to the next. Under AddressSanitizer a copy or relocation
// that reads the sizes twice writes past the block.
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "image_builder.h"
#include "test_platform.h"
#include "transform/color_transform.h"

namespace {

using vtest::ImageSpec;
using vtest::LinkSpec;

constexpr size_t kTotalSizeField = 0;
constexpr size_t kLinkCountField = 564;
constexpr uint32_t kLargerBy = 64 * 1024;  // the larger totalSize the other thread writes

// The caller's image: one link, then room for the larger totalSize, so that the caller's buffer
// itself holds every size it ever states.
struct CallerImage {
    std::vector<uint8_t> bytes;
    uint32_t totalSize = 0;

    CallerImage() {
        ImageSpec desc;
        LinkSpec l;
        l.lut.assign(1000, 0);
        l.cache.assign(40, 0);
        desc.links = {l};
        bytes = vtest::BuildImage(desc);
        totalSize = static_cast<uint32_t>(bytes.size());
        bytes.resize(bytes.size() + kLargerBy);
    }
    std::atomic_ref<uint32_t> Field(size_t offset) {
        return std::atomic_ref<uint32_t>(*reinterpret_cast<uint32_t*>(&bytes[offset]));
    }
};

TEST(CopyColorTransformCapture, SizesAndLinkCountRewrittenDuringTheCopy) {
    CallerImage caller;
    const uint32_t small = caller.totalSize;
    const uint32_t large = small + kLargerBy;
    // Both sizes and both link counts are well formed on their own: a second record read from
    // the zero grid table declares no blocks.
    caller.Field(kTotalSizeField).store(large);
    caller.Field(kLinkCountField).store(2);
    vtest::TransformPtr both(CopyColorTransformMToH(caller.bytes.data()));
    ASSERT_NE(both, nullptr);
    EXPECT_EQ(both->linkCount, 2u);
    caller.Field(kTotalSizeField).store(small);
    caller.Field(kLinkCountField).store(1);

    vtest::AllocationScope scope;
    const size_t liveBefore = vtest::LiveBlocks();
    std::atomic<bool> stop{false};
    std::thread rewriter([&] {
        for (uint32_t i = 0; !stop.load(std::memory_order_relaxed); ++i) {
            caller.Field(kTotalSizeField)
                .store((i & 1) != 0 ? large : small, std::memory_order_relaxed);
            caller.Field(kLinkCountField).store((i & 2) != 0 ? 2 : 1, std::memory_order_relaxed);
        }
    });
    int copies = 0;
    for (int i = 0; i < 3000; ++i) {
        ColorTransform* t = CopyColorTransformMToH(caller.bytes.data());
        if (t == nullptr) {
            continue;  // refused: the image changed while it was read
        }
        ++copies;
        // Whatever was captured, the transform agrees with its own copy.
        EXPECT_TRUE(t->totalSize == small || t->totalSize == large) << t->totalSize;
        EXPECT_TRUE(t->linkCount == 1 || t->linkCount == 2) << t->linkCount;
        uint32_t copiedSize, copiedCount;
        std::memcpy(&copiedSize, t->image + kTotalSizeField, 4);
        std::memcpy(&copiedCount, t->image + kLinkCountField, 4);
        EXPECT_EQ(copiedSize, t->totalSize);
        EXPECT_EQ(copiedCount, t->linkCount);
        FreeColorTransform(t);
    }
    stop = true;
    rewriter.join();
    EXPECT_EQ(vtest::LiveBlocks(), liveBefore);

    // Once the image holds still it is copied as it stands.
    caller.Field(kTotalSizeField).store(small);
    caller.Field(kLinkCountField).store(1);
    vtest::TransformPtr settled(CopyColorTransformMToH(caller.bytes.data()));
    ASSERT_NE(settled, nullptr);
    EXPECT_EQ(settled->totalSize, small);
    EXPECT_EQ(settled->linkCount, 1u);
    RecordProperty("copies", copies);
}

}  // namespace
