// Copying, relocating and freeing transform images.
#include "transform/color_transform.h"

#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "image_builder.h"
#include "platform/memory.h"
#include "test_platform.h"

namespace {

using veldrina::kPoolTag;
using vtest::ImageSpec;
using vtest::LinkSpec;

// Writes in host byte order. memcpy allows an unaligned offset, but the index is not
// bounds-checked, so at + 4 must stay within the vector.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    std::memcpy(&b[at], &v, 4);
}

// Distances from the start of the transform's own image copy do not depend on where the block was
// allocated, so they can be compared with fixed numbers. The pointer must lie in that same block;
// pointers expected to be null are compared directly instead.
ptrdiff_t Offset(const ColorTransform* t, const void* p) {
    return static_cast<const uint8_t*>(p) - t->image;
}

TEST(CopyColorTransform, ImageWithoutLinks) {
    vtest::AllocationScope scope;
    vtest::TransformPtr t = vtest::MakeTransform(ImageSpec{});
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->links, nullptr);
    EXPECT_EQ(t->linkCount, 0u);
    // Without link records the scratch rows directly follow the 2636 fixed bytes. The second
    // starts 19200 bytes later, which is room for 4800 pixels of four bytes.
    EXPECT_EQ(Offset(t.get(), t->scratchRow1), 2636);
    EXPECT_EQ(Offset(t.get(), t->scratchRow2), 21836);
    EXPECT_EQ(t->chainDriver, nullptr);
}

TEST(CopyColorTransform, PlacesGridTablesCachesAndScratchAreas) {
    ImageSpec desc;
    LinkSpec a;
    a.lut.assign(1000, 1);
    LinkSpec b;
    b.cache.assign(600, 2);
    desc.links = {a, b};
    vtest::TransformPtr t = vtest::MakeTransform(desc);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->linkCount, 2u);
    const veldrina::CustomLink* links = t->links;
    // Two 104-byte link records put the first block at 2636 + 208 = 2844. The 1000-byte grid table
    // ends at 3844, where the cache begins, and its 600 bytes end at 4444. A block of size zero
    // takes no room and its pointer stays null.
    EXPECT_EQ(Offset(t.get(), links[0].lut), 2844);
    EXPECT_EQ(links[1].lut, nullptr);
    EXPECT_EQ(links[0].cacheBlock, nullptr);
    EXPECT_EQ(Offset(t.get(), links[1].cacheBlock), 3844);
    EXPECT_EQ(Offset(t.get(), t->scratchRow1), 4444);
    EXPECT_EQ(Offset(t.get(), t->scratchRow2), 4444 + 19200);
    // Both links share one row scratch area, placed after the two scratch rows: 4444 + 2 * 19200 =
    // 42844.
    EXPECT_EQ(Offset(t.get(), links[0].rowScratch), 42844);
    EXPECT_EQ(Offset(t.get(), links[1].rowScratch), 42844);
    EXPECT_EQ(links[0].lutSize, 1000u);
    EXPECT_EQ(links[1].cacheBlockSize, 600u);
}

TEST(CopyColorTransform, DecodesHeaderAndLinkFieldsAndIgnoresPointerSlots) {
    ImageSpec desc;
    desc.chainEnabled = 1;
    desc.blackMode = 3;
    desc.engineFlag = 7;
    desc.toneEnableA = 1;
    desc.toneTableA[10] = 99;
    desc.blackFlags = 0xB;
    // With a nonzero pattern in the pointer slots, an address read from the image instead of
    // computed from the block would miss the offsets checked below.
    desc.pointerSlotFill = 0x11223344;
    LinkSpec l;
    l.entryPrecision = 2;
    l.inputChannels = 4;
    l.outputChannels = 3;
    l.gridPoints = 33;
    l.inputSpace = veldrina::kSpaceCmyk;
    l.outputSpace = veldrina::kSpaceRgb;
    l.lut.assign(8, 0);
    desc.links = {l};
    vtest::TransformPtr t = vtest::MakeTransform(desc);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->chainEnabled, 1u);
    EXPECT_EQ(t->blackMode, 3u);
    EXPECT_EQ(t->engineFlag, 7u);
    EXPECT_EQ(t->toneEnableA, 1u);
    EXPECT_EQ(t->toneTableA[10], 99);
    EXPECT_EQ(Offset(t.get(), t->toneTableA), 20);
    EXPECT_EQ(Offset(t.get(), t->toneTableB), 280);
    const veldrina::BlackGenParams& black = t->blackGen;
    // Four curves of 256 bytes run from 588 to 1612. The two tables after them take 512 bytes each
    // and end at 2636, where the link records start.
    EXPECT_EQ(Offset(t.get(), black.cyanCurve), 588);
    EXPECT_EQ(Offset(t.get(), black.magentaCurve), 844);
    EXPECT_EQ(Offset(t.get(), black.yellowCurve), 1100);
    EXPECT_EQ(Offset(t.get(), black.blackCurve), 1356);
    EXPECT_EQ(Offset(t.get(), black.blackTable), 1612);
    EXPECT_EQ(Offset(t.get(), black.inkLimitTable), 2124);
    EXPECT_EQ(black.blackFlags, 0xBu);
    const veldrina::CustomLink& link = t->links[0];
    EXPECT_EQ(link.entryPrecision, 2);
    EXPECT_EQ(link.inputChannels, 4);
    EXPECT_EQ(link.outputChannels, 3);
    EXPECT_EQ(link.gridPoints, 33);
    EXPECT_EQ(link.inputSpace, veldrina::kSpaceCmyk);
    EXPECT_EQ(link.outputSpace, veldrina::kSpaceRgb);
    const std::array<int32_t, 15> offsets = vtest::VertexOffsets(33, 4);
    EXPECT_TRUE(std::equal(offsets.begin(), offsets.end(), link.vertexOffsets));
}

TEST(CopyColorTransform, OneTaggedZeroFilledAllocationAndAByteForByteCopy) {
    ImageSpec desc;
    LinkSpec l;
    l.lut = vtest::RandomGrid(17, 3, 1, 5);
    desc.links = {l};
    // The extra bytes lie beyond what the blocks need, so the comparison over the whole image
    // shows that the copy goes by the stated total size.
    desc.extraBytes = 13;
    const std::vector<uint8_t> image = vtest::BuildImage(desc);
    const std::vector<uint8_t> original = image;

    vtest::AllocationScope scope;
    ColorTransform* t = CopyColorTransformMToH(image.data());
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(vtest::Allocations().size(), 1u);
    const vtest::AllocationRecord& a = vtest::Allocations()[0];
    EXPECT_EQ(a.flags, FL_ZERO_MEMORY);
    EXPECT_EQ(a.tag, kPoolTag);
    // The structure and its image copy share the single allocation, so the block may be larger
    // than the image.
    EXPECT_GE(a.size, image.size());
    EXPECT_EQ(t->totalSize, image.size());
    EXPECT_EQ(std::memcmp(t->image, image.data(), image.size()), 0);
    EXPECT_EQ(image, original);

    EXPECT_EQ(FreeColorTransform(t), 0);
    EXPECT_EQ(vtest::FreeCount(), 1u);
    EXPECT_EQ(vtest::LiveBlocks(), 0u);
}

TEST(CopyColorTransform, FailedAllocationGivesNull) {
    const std::vector<uint8_t> image = vtest::BuildImage(ImageSpec{});
    vtest::AllocationScope scope;
    // Attempts are counted from 1. The failed one is still recorded, hence one allocation but no
    // live block.
    vtest::FailAllocation(1);
    EXPECT_EQ(CopyColorTransformMToH(image.data()), nullptr);
    EXPECT_EQ(vtest::Allocations().size(), 1u);
    EXPECT_EQ(vtest::LiveBlocks(), 0u);
}

// Images that do not hold what they describe are refused, and leave no block behind (the link
// records' sizes are checked on the copy, once it is taken).
TEST(CopyColorTransform, RefusesImagesThatCannotHoldTheirOwnBlocks) {
    ImageSpec desc;
    LinkSpec l;
    l.lut.assign(100, 0);
    l.cache.assign(40, 0);
    desc.links = {l};
    const std::vector<uint8_t> good = vtest::BuildImage(desc);
    const uint32_t minimum = 2636 + 104 + 100 + 40 + 76800;
    ASSERT_EQ(good.size(), minimum);

    struct Case {
        const char* what;
        size_t field;
        uint32_t value;
    };
    // Each case patches one field of the good 79680-byte image. A count of 800 needs 83200 bytes
    // of records, and 0x40000000 * 104 wraps to 0 in 32 bits. A block size of 0xFFFFFFF0 acts as
    // -16 in a wrapped sum, which would then come out below 79680 and seem to fit.
    const Case cases[] = {
        {"total size one short of the scratch areas", 0, minimum - 1},
        {"total size below the fixed tables", 0, 2635},
        {"link table beyond the total size", 564, 800},
        {"link count whose table size overflows 32 bits", 564, 0x40000000u},
        {"grid table sizes beyond the total size", 2636 + 0, 0x10000u},
        {"block sizes whose sum overflows 32 bits", 2636 + 0, 0xFFFFFFF0u},
        {"cache size whose sum overflows 32 bits", 2636 + 96, 0xFFFFFFF0u},
    };
    vtest::AllocationScope scope;
    for (const Case& c : cases) {
        std::vector<uint8_t> image = good;
        image.resize(std::max<size_t>(image.size(), 2636 + 104));
        Put32(image, c.field, c.value);
        EXPECT_EQ(CopyColorTransformMToH(image.data()), nullptr) << c.what;
    }
    EXPECT_EQ(vtest::LiveBlocks(), 0u);
    // A case may be refused before or after the block is taken, so the test requires matching
    // counts rather than a fixed number.
    EXPECT_EQ(vtest::FreeCount(), vtest::Allocations().size());

    vtest::TransformPtr t(CopyColorTransformMToH(good.data()));
    EXPECT_NE(t, nullptr) << "the smallest image that holds its blocks";
}

TEST(CopyColorTransform, NullArguments) {
    vtest::AllocationScope scope;
    EXPECT_EQ(CopyColorTransformMToH(nullptr), nullptr);
    EXPECT_EQ(FreeColorTransform(nullptr), 0);
    EXPECT_TRUE(vtest::Allocations().empty());
    EXPECT_EQ(vtest::FreeCount(), 0u);
}

TEST(RelocateColorTransform, IgnoresNullAndRestoresEveryAddress) {
    veldrina::RelocateColorTransform(nullptr);

    ImageSpec desc;
    LinkSpec l;
    l.lut.assign(64, 0);
    l.cache.assign(40, 0);
    desc.links = {l, l};
    vtest::TransformPtr t = vtest::MakeTransform(desc);
    ASSERT_NE(t, nullptr);
    // This is a shallow copy: its pointers still refer to the block owned by t, so they serve as
    // the expected addresses while t lives.
    const ColorTransform before = *t;
    const veldrina::CustomLink link1 = t->links[1];
    t->chainDriver = [](veldrina::CustomLink*, int32_t, uint8_t*, int32_t) { return -1; };
    t->scratchRow1 = nullptr;
    t->links[1].lut = nullptr;
    veldrina::RelocateColorTransform(t.get());
    EXPECT_EQ(t->chainDriver, nullptr);
    EXPECT_EQ(t->scratchRow1, before.scratchRow1);
    EXPECT_EQ(t->links[1].lut, link1.lut);
    // All grid tables come before all caches: two records (208), two tables (128) and the first
    // link's cache (40) precede this one.
    EXPECT_EQ(Offset(t.get(), t->links[1].cacheBlock), 2636 + 208 + 128 + 40);
}

TEST(ModuleEntryPoint, ReturnsOne) {
    EXPECT_EQ(ModuleEntryPoint(nullptr, 0, nullptr), 1);
    int dummy = 0;
    EXPECT_EQ(ModuleEntryPoint(&dummy, 3, &dummy), 1);
}

}  // namespace
