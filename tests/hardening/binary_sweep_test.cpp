// Allocation failures in the bitmap-to-binary conversions. Wide rows of layouts 1 and 3 take one
// row buffer for the call: refused, the call gives 0 and writes nothing (layout 2 converts wide
// rows where they lie and takes none). A refused intermediate row fails its own row's colour
// conversion only: that row is screened from its unconverted values (as flag 0x04 screens a
// row), every row is written, and the last row decides the result.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "allocation_sweep.h"
#include "image_builder.h"
#include "sweep_images.h"
#include "veldrina/veldrina.h"

namespace {

constexpr uint32_t kNoConversion = 0x04;

// The two exports of this shape (with the header's calling convention, __stdcall on x86).
using BinaryCall = decltype(&TranslateRGBBitmapToBinary);

TEST(BitmapToBinaryAllocationFailure, WideRows) {
    const int32_t width = 4801, rows = 2;
    for (BinaryCall convert : {TranslateRGBBitmapToBinary, TranslateRGBBitmapToBinaryCache}) {
        for (int32_t layout : {1, 2, 3}) {
            for (int32_t kind : {1, 4}) {
                SCOPED_TRACE(testing::Message() << "layout " << layout << ", output kind " << kind);
                vtest::TransformPtr t = vtest::MakeTransform(vtest::ChainImage(2, 0));
                ASSERT_NE(t, nullptr);
                vtest::FourMatrices m;
                const int32_t stride = width * (layout == 1 ? 3 : 4);
                const std::vector<uint8_t> source = vtest::VariedBytes(size_t(stride) * rows, 1);
                const size_t rowBytes = kind == 1 ? (width + 1) / 2 : (width + 7) / 8;
                const size_t outBytes = rowBytes * rows * (kind == 4 ? 4 : 1);
                const std::vector<uint8_t> untouched(outBytes, 0xEE);
                std::vector<uint8_t> src, out;
                auto prepare = [&] {
                    src = source;
                    out = untouched;
                };
                auto run = [&](uint32_t flags) {
                    return convert(t.get(), src.data(), layout, width, rows, stride, out.data(),
                                   kind, &m.set, flags);
                };
                auto call = [&] { return run(0); };
                prepare();
                const uint32_t converted = vtest::RunRefusing(0, call);
                ASSERT_EQ(converted & 1u, 1u);
                const std::vector<uint8_t> convertedOut = out;
                prepare();
                vtest::RunRefusing(0, [&] { return run(kNoConversion); });
                const std::vector<uint8_t> unconvertedOut = out;
                ASSERT_NE(convertedOut, unconvertedOut);

                // Requests: the row buffer (not for layout 2, whose wide rows are converted where
                // they lie), then one intermediate row per row.
                const size_t rowBuffers = layout == 2 ? 0 : 1;
                vtest::SweepAllocationFailures(
                    rowBuffers + rows, prepare, call, [&](size_t n, uint32_t result) {
                        if (layout != 2) {
                            EXPECT_EQ(src, source);
                        }
                        if (n <= rowBuffers) {
                            EXPECT_EQ(result, 0u);
                            EXPECT_EQ(out, untouched);
                            return;
                        }
                        const size_t failedRow = n - rowBuffers - 1;
                        if (failedRow == rows - 1u) {
                            EXPECT_EQ(result, 0u);
                        } else {
                            EXPECT_EQ(result & 1u, 1u);
                        }
                        // Row r of plane p (planar) or row r (packed).
                        const size_t planes = kind == 4 ? 4 : 1;
                        for (size_t p = 0; p < planes; ++p) {
                            for (size_t r = 0; r < size_t(rows); ++r) {
                                const size_t at = p * rowBytes * rows + r * rowBytes;
                                const auto& want = r == failedRow ? unconvertedOut : convertedOut;
                                EXPECT_EQ(std::memcmp(out.data() + at, want.data() + at, rowBytes),
                                          0)
                                    << "plane " << p << ", row " << r;
                            }
                        }
                    });
            }
        }
    }
}

}  // namespace
