// The row colour pipeline, with a chain driver of the test's own that records its calls.
#include "transform/translate_row.h"

#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "image_builder.h"
#include "reference_pipeline.h"
#include "test_platform.h"

namespace {

using veldrina::kSpaceCmy;
using veldrina::kSpaceCmyk;
using veldrina::kSpaceRgb;
using veldrina::TranslateRow;
using Row = std::vector<uint8_t>;

// The recording driver: adds 1 to bytes 0..2 of every pixel (so its effect is visible), or fails.
// The pipeline keeps no state, so a test-local record is enough; tests run one at a time.
struct DriverLog {
    // Counts the driver's runs, failed ones included, so 0 proves that the pipeline never reached
    // the chain.
    int calls = 0;
    int32_t lastLinkCount = 0;
    int32_t lastPixelCount = 0;
    // Set by a test after the transform is built. The driver reads it at call time, so no rebuild
    // is needed.
    bool fail = false;
};
// The driver's signature has no room for a context argument, so it finds its record here. It is
// null outside a TranslateRowTest case, and a transform carrying RecordingDriver must not be run
// then.
DriverLog* gLog = nullptr;

// Stands in for the real chain and works in place. Byte 3 is left alone, so a changed K in a
// result must come from another stage.
int32_t RecordingDriver(veldrina::CustomLink*, int32_t linkCount, uint8_t* pixels,
                        int32_t pixelCount) {
    // The call is recorded before the failure check, so a failing run still shows up in the log.
    ++gLog->calls;
    gLog->lastLinkCount = linkCount;
    gLog->lastPixelCount = pixelCount;
    if (gLog->fail) {
        // Fails before any pixel is touched, which lets a test see exactly what the earlier stages
        // had already written.
        return -1;
    }
    for (int32_t i = 0; i < pixelCount; ++i) {
        for (int c = 0; c < 3; ++c) {
            ++pixels[4 * i + c];
        }
    }
    return pixelCount;
}

// Owns the log and the last spec used. A test calls Make for a basic transform, and when it needs
// tone tables or a disabled chain it edits spec_ and calls Finish to build again.
class TranslateRowTest : public ::testing::Test {
  protected:
    void SetUp() override { gLog = &log; }
    void TearDown() override { gLog = nullptr; }

    // A transform whose chain runs from `first` to `last` through `links` links.
    vtest::TransformPtr Make(uint32_t first, uint32_t last, uint32_t blackMode, int links = 1) {
        vtest::ImageSpec desc;
        desc.blackMode = blackMode;
        desc.blackFlags = 0;
        // Inner joints are all RGB. With one link, the same link takes both `first` and `last`;
        // with none, both are ignored and the chain is empty.
        for (int i = 0; i < links; ++i) {
            vtest::LinkSpec l;
            l.inputSpace = i == 0 ? first : kSpaceRgb;
            l.outputSpace = i == links - 1 ? last : kSpaceRgb;
            desc.links.push_back(l);
        }
        // Kept so that a test can change single fields and rebuild without describing the links
        // again. The next Make overwrites such edits.
        spec_ = desc;
        return Finish();
    }
    // Builds from spec_ as it stands. The driver has to be installed on each new transform, since
    // it is set on the result and is not part of the spec. A null result is passed on for the
    // caller to check.
    vtest::TransformPtr Finish() {
        vtest::TransformPtr t = vtest::MakeTransform(spec_);
        if (t) {
            t->chainDriver = &RecordingDriver;
        }
        return t;
    }

    DriverLog log;
    vtest::ImageSpec spec_;
};

// Which stages run, seen through their effects on the pixel (10, 20, 30, 40): tone tables are
// identity here, the chain adds 1 to bytes 0..2, inversion complements, black mode 3 clears K,
// and black generation with flags 0, identity curves and no ink limit changes nothing more.
TEST_F(TranslateRowTest, StageMaskFromColourSpacesAndBlackMode) {
    struct Case {
        const char* what;
        uint32_t first, last, blackMode, src, dst;
        // The expected return value: 1 when the row was translated, 0 when the combination is
        // refused, in which case the row must come back as it went in.
        int32_t result;
        bool chain;
        Row out;
    };
    // Inversion is expected when the chain ends in RGB and the target is an ink space, or the
    // reverse. It follows the chain: 10 + 1 = 11, then 255 - 11 = 244. It covers byte 3 as well,
    // so K 40 becomes 215 unless mode 3 then clears it.
    const Case cases[] = {
        {"RGB->CMY chain to CMYK, mode 3: chain, K cleared, no inversion",
         kSpaceRgb,
         kSpaceCmy,
         3,
         kSpaceRgb,
         kSpaceCmyk,
         1,
         true,
         {11, 21, 31, 0}},
        {"RGB->RGB chain to CMYK, mode 3: chain, inversion, K cleared",
         kSpaceRgb,
         kSpaceRgb,
         3,
         kSpaceRgb,
         kSpaceCmyk,
         1,
         true,
         {244, 234, 224, 0}},
        {"RGB->RGB chain to RGB: chain only",
         kSpaceRgb,
         kSpaceRgb,
         3,
         kSpaceRgb,
         kSpaceRgb,
         1,
         true,
         {11, 21, 31, 40}},
        {"RGB->CMYK chain, mode 0: the chain's K stays",
         kSpaceRgb,
         kSpaceCmyk,
         0,
         kSpaceRgb,
         kSpaceCmyk,
         1,
         true,
         {11, 21, 31, 40}},
        {"RGB->CMY chain to RGB: chain and inversion",
         kSpaceRgb,
         kSpaceCmy,
         0,
         kSpaceRgb,
         kSpaceRgb,
         1,
         true,
         {244, 234, 224, 215}},
        {"RGB->RGB chain to CMY: chain and inversion",
         kSpaceRgb,
         kSpaceRgb,
         0,
         kSpaceRgb,
         kSpaceCmy,
         1,
         true,
         {244, 234, 224, 215}},
        {"source space is not the chain's",
         kSpaceRgb,
         kSpaceCmyk,
         0,
         kSpaceCmyk,
         kSpaceCmyk,
         0,
         false,
         {10, 20, 30, 40}},
        {"CMYK target from an RGB chain without mode 3",
         kSpaceRgb,
         kSpaceRgb,
         1,
         kSpaceRgb,
         kSpaceCmyk,
         0,
         false,
         {10, 20, 30, 40}},
        {"CMYK->RGB chain from CMYK to RGB: chain only",
         kSpaceCmyk,
         kSpaceRgb,
         0,
         kSpaceCmyk,
         kSpaceRgb,
         1,
         true,
         {11, 21, 31, 40}},
    };
    for (const Case& c : cases) {
        // Assigns into the same object, so gLog stays valid while the counts start from zero for
        // each case.
        log = DriverLog{};
        vtest::TransformPtr t = Make(c.first, c.last, c.blackMode);
        ASSERT_NE(t, nullptr);
        Row row = {10, 20, 30, 40};
        EXPECT_EQ(TranslateRow(t.get(), c.src, row.data(), 1, c.dst, 0), c.result) << c.what;
        EXPECT_EQ(log.calls, c.chain ? 1 : 0) << c.what;
        EXPECT_EQ(row, c.out) << c.what;
    }
}

TEST_F(TranslateRowTest, ToneTablesOnlyForRgbRows) {
    vtest::TransformPtr t = Make(kSpaceCmyk, kSpaceRgb, 0);
    // The edit goes to spec_, which the transform above was already built from, so it takes effect
    // only through the Finish that follows.
    spec_.toneEnableA = 1;
    spec_.toneTableA.fill(7);
    t = Finish();
    Row row = {10, 20, 30, 40};
    EXPECT_EQ(TranslateRow(t.get(), kSpaceCmyk, row.data(), 1, kSpaceRgb, 0), 1);
    EXPECT_EQ(row, (Row{11, 21, 31, 40}));  // chain only

    vtest::TransformPtr rgb = Make(kSpaceRgb, kSpaceRgb, 0);
    spec_.toneEnableA = 1;
    spec_.toneTableA.fill(7);
    rgb = Finish();
    row = {10, 20, 30, 40};
    EXPECT_EQ(TranslateRow(rgb.get(), kSpaceRgb, row.data(), 1, kSpaceRgb, 0), 1);
    // Each colour byte maps to 7 and the chain makes it 8. The other order would give 7. Byte 3
    // does not go through the table.
    EXPECT_EQ(row, (Row{8, 8, 8, 40}));  // tone table, then the chain
}

// Stages write into the caller's row as they go, so a failure returns 0 but does not restore the
// original pixels: the 5s from table B remain.
TEST_F(TranslateRowTest, ChainFailureStopsThePipelineAfterTheToneTables) {
    vtest::TransformPtr t = Make(kSpaceRgb, kSpaceRgb, 3);
    spec_.toneEnableB = 1;
    spec_.toneTableB.fill(5);
    t = Finish();
    log.fail = true;
    Row row = {10, 20, 30, 40};
    EXPECT_EQ(TranslateRow(t.get(), kSpaceRgb, row.data(), 1, kSpaceCmyk, 0), 0);
    EXPECT_EQ(row, (Row{5, 5, 5, 40}));  // no inversion, K not cleared
}

TEST_F(TranslateRowTest, DriverGetsTheTransformsLinksAndTheRow) {
    // Three links and five pixels differ on purpose, so swapped counts would be noticed.
    vtest::TransformPtr t = Make(kSpaceRgb, kSpaceCmyk, 0, 3);
    Row row(4 * 5, 0);
    EXPECT_EQ(TranslateRow(t.get(), kSpaceRgb, row.data(), 5, kSpaceCmyk, 0), 1);
    EXPECT_EQ(log.lastLinkCount, 3);
    EXPECT_EQ(log.lastPixelCount, 5);
}

TEST_F(TranslateRowTest, ChainDisabledSkipsTheChainOnly) {
    vtest::TransformPtr t = Make(kSpaceRgb, kSpaceRgb, 3);
    spec_.chainEnabled = 0;
    t = Finish();
    Row row = {10, 20, 30, 40};
    EXPECT_EQ(TranslateRow(t.get(), kSpaceRgb, row.data(), 1, kSpaceCmyk, 0), 1);
    EXPECT_EQ(log.calls, 0);
    // Inversion works on the unchained values, 255 - 10 = 245, where a chain run would have given
    // 244.
    EXPECT_EQ(row, (Row{245, 235, 225, 0}));
}

TEST_F(TranslateRowTest, EmptyRowIsNoFailure) {
    vtest::TransformPtr t = Make(kSpaceRgb, kSpaceCmyk, 0);
    // Returns 0 for an empty row, which must not be mistaken for a failure. This lambda replaces
    // the recording driver, so the log says nothing here.
    t->chainDriver = [](veldrina::CustomLink*, int32_t, uint8_t*, int32_t n) { return n; };
    EXPECT_EQ(TranslateRow(t.get(), kSpaceRgb, nullptr, 0, kSpaceCmyk, 0), 1);
}

TEST_F(TranslateRowTest, NoLinksGivesZero) {
    vtest::TransformPtr t = Make(kSpaceRgb, kSpaceRgb, 0, 0);
    Row row = {10, 20, 30, 40};
    EXPECT_EQ(TranslateRow(t.get(), kSpaceRgb, row.data(), 1, kSpaceRgb, 0), 0);
    EXPECT_EQ(row, (Row{10, 20, 30, 40}));
}

// Options 1: already matched; only inversion and black generation can remain.
TEST_F(TranslateRowTest, AlreadyMatchedRows) {
    vtest::TransformPtr t = Make(kSpaceRgb, kSpaceCmyk, 3);
    Row row = {10, 20, 30, 40};
    // The chain is skipped although the spaces fit it, and the row is inverted because it is RGB
    // going to CMYK.
    EXPECT_EQ(TranslateRow(t.get(), kSpaceRgb, row.data(), 1, kSpaceCmyk, 1), 1);
    EXPECT_EQ(log.calls, 0);
    EXPECT_EQ(row, (Row{245, 235, 225, 0}));  // inverted, K cleared

    vtest::TransformPtr mode0 = Make(kSpaceRgb, kSpaceCmyk, 0);
    row = {10, 20, 30, 40};
    // Without a black mode an RGB row cannot become CMYK here, so the result is 0 and the row is
    // not even inverted. The next call can therefore reuse the same row.
    EXPECT_EQ(TranslateRow(mode0.get(), kSpaceRgb, row.data(), 1, kSpaceCmyk, 1), 0);
    EXPECT_EQ(TranslateRow(t.get(), kSpaceRgb, row.data(), 1, kSpaceRgb, 1), 0);
    EXPECT_EQ(row, (Row{10, 20, 30, 40}));
}

TEST_F(TranslateRowTest, GrayPath) {
    vtest::TransformPtr t = Make(kSpaceCmyk, kSpaceCmyk, 0, 0);  // no links: never consulted
    Row row = {255, 255, 255, 9, 0, 0, 0, 9, 255, 0, 0, 9};
    EXPECT_EQ(TranslateRow(t.get(), kSpaceRgb, row.data(), 3, kSpaceCmyk, 0x11), 1);
    // Red shows the rounding: 77 x 255 >> 8 = 76, and K = 255 - 76 = 179. The incoming 9 in byte 3
    // has no influence, and bytes 0..2 end as 0.
    EXPECT_EQ(row, (Row{0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 179}));

    spec_.toneEnableA = 1;
    spec_.toneTableA.fill(128);
    t = Finish();
    row = {255, 255, 255, 9, 0, 0, 0, 9, 255, 0, 0, 9};
    // Without the low bit of the options the tone tables run before the gray conversion: 128 x 256
    // >> 8 = 128, so K = 127.
    EXPECT_EQ(TranslateRow(t.get(), kSpaceRgb, row.data(), 3, kSpaceCmyk, 0x10), 1);
    // White and black pass the tone table unchanged; (255, 0, 0) becomes (128, 128, 128).
    EXPECT_EQ(row, (Row{0, 0, 0, 0, 0, 0, 0, 255, 0, 0, 0, 127}));
    EXPECT_EQ(log.calls, 0);
}

TEST(ApplyToneTables, BlackAndWhitePassUntouchedAndBApplyBeforeA) {
    vtest::ImageSpec desc;
    desc.toneEnableA = 1;
    desc.toneEnableB = 1;
    // Shows the order of the tables. With B first the pixel turns black and A passes it over; with
    // A first it would end as (200, 200, 200).
    desc.toneTableB[10] = 0;  // (10, 0, 0) becomes black in the first step
    desc.toneTableB[50] = 60;
    desc.toneTableA.fill(200);
    vtest::TransformPtr t = vtest::MakeTransform(desc);
    Row row = {10, 0, 0, 1, 0, 0, 0, 2, 255, 255, 255, 3, 50, 50, 50, 4};
    EXPECT_EQ(veldrina::ApplyToneTables(t.get(), row.data(), 4), 1);
    // The last pixel goes 50 to 60 through B, then to 200 through A. Byte 3 of each pixel keeps
    // its value.
    EXPECT_EQ(row, (Row{0, 0, 0, 1, 0, 0, 0, 2, 255, 255, 255, 3, 200, 200, 200, 4}));
}

TEST(ApplyToneTables, SingleTableAndNone) {
    vtest::ImageSpec desc;
    desc.toneEnableB = 1;
    desc.toneTableB.fill(33);
    desc.toneTableA.fill(77);  // not enabled
    vtest::TransformPtr t = vtest::MakeTransform(desc);
    Row row = {1, 2, 3, 4};
    veldrina::ApplyToneTables(t.get(), row.data(), 1);
    EXPECT_EQ(row, (Row{33, 33, 33, 4}));

    vtest::TransformPtr none = vtest::MakeTransform(vtest::ImageSpec{});
    row = {1, 2, 3, 4};
    EXPECT_EQ(veldrina::ApplyToneTables(none.get(), row.data(), 1), 1);
    EXPECT_EQ(row, (Row{1, 2, 3, 4}));
}

TEST(RowToGray, LuminanceIntoK) {
    // K is the complement of the luminance, so the last pixel gives 255 - 140 = 115, whatever its
    // byte 3 held.
    Row row = {255, 255, 255, 0, 0, 255, 0, 0, 0, 0, 255, 0, 100, 150, 200, 7};
    EXPECT_EQ(veldrina::RowToGray(row.data(), 4), 1);
    // White: (77 + 151 + 28) x 255 >> 8 = 255; green 150, blue 27; (7700 + 22650 + 5600) >> 8 =
    // 140.
    EXPECT_EQ(row, (Row{0, 0, 0, 0, 0, 0, 0, 105, 0, 0, 0, 228, 0, 0, 0, 115}));
}

// The gray row two pixels a word against the reference's pixel at a time: every width of a
// short row (whole words, a pixel left over, whole steps of four and not), widths about 4800,
// random bytes (byte 3 too, which must not count) and rows of one extreme. Nothing after the row
// may change.
TEST(RowToGray, MatchesTheReferenceAtEveryWidth) {
    // A fixed seed gives the same bytes on each run, so a failing width can be reproduced.
    std::mt19937 rng(11);
    vtest::TransformPtr t = vtest::MakeTransform(vtest::ImageSpec{});
    std::vector<int32_t> widths;
    for (int32_t w = 0; w <= 17; ++w) {
        widths.push_back(w);
    }
    for (int32_t w = 4795; w <= 4801; ++w) {
        widths.push_back(w);
    }
    for (int32_t width : widths) {
        for (int fill = 0; fill < 3; ++fill) {
            // The 8 spare bytes are two pixels past the row. They are filled and compared with the
            // rest, so a write beyond the width shows up, even at width 0.
            Row want(4 * static_cast<size_t>(width) + 8);
            for (uint8_t& b : want) {
                b = fill == 0 ? static_cast<uint8_t>(rng()) : (fill == 1 ? 0 : 255);
            }
            // Copied before either side runs, because both convert in place and must start from
            // the same bytes.
            Row got = want;
            EXPECT_EQ(veldrina::RowToGray(got.data(), width), 1);
            vref::TranslateRow(t.get(), kSpaceRgb, want.data(), width, kSpaceCmyk, 0x11);
            ASSERT_EQ(got, want) << "width " << width << " fill " << fill;
        }
    }
}

TEST(ApplyBlackGeneration, ModeZeroDoesNothingModeThreeClearsK) {
    vtest::ImageSpec desc;
    vtest::TransformPtr off = vtest::MakeTransform(desc);
    Row row = {1, 2, 3, 4};
    EXPECT_EQ(veldrina::ApplyBlackGeneration(off.get(), row.data(), 1), 0);
    EXPECT_EQ(row, (Row{1, 2, 3, 4}));

    desc.blackMode = 3;
    // Shows that mode 3 sends the cleared K through curve 3: 0 becomes 99, while the other bytes
    // stay as they were.
    desc.curves[3].fill(99);
    vtest::TransformPtr three = vtest::MakeTransform(desc);
    EXPECT_EQ(veldrina::ApplyBlackGeneration(three.get(), row.data(), 1), 1);
    EXPECT_EQ(row, (Row{1, 2, 3, 99}));

    desc.blackMode = 2;  // K as it stands goes into black generation
    // Undoes the fill of 99 above, since desc is reused and the curve would otherwise still change
    // K.
    desc.curves[3] = vtest::ImageSpec::Identity();
    desc.blackFlags = 0x4;  // K 255 becomes pure K
    vtest::TransformPtr two = vtest::MakeTransform(desc);
    row = {1, 2, 3, 255};
    EXPECT_EQ(veldrina::ApplyBlackGeneration(two.get(), row.data(), 1), 1);
    EXPECT_EQ(row, (Row{0, 0, 0, 255}));
}

}  // namespace
