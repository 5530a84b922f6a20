// Allocation failures in the stretched conversions. A source rectangle wider than a scratch row
// takes one row buffer for the call: refused, the call gives 0 and leaves the surface as it was.
// A refused intermediate row fails the colour conversion of the row being fetched; only the first
// fetch decides the result, and every destination row is still written.
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "allocation_sweep.h"
#include "image_builder.h"
#include "sweep_images.h"
#include "veldrina/veldrina.h"

namespace {

// A 24-bit source `width` x `rows`, stretched 1:1 onto a surface of the same size.
struct Stretch {
    static constexpr int32_t kWidth = 4801, kRows = 2;
    static constexpr int32_t kSourceStride = ((kWidth * 24 + 31) / 32) * 4;
    static constexpr int32_t kPlaneStride = (kWidth + 7) / 8;

    std::vector<uint8_t> bits = vtest::VariedBytes(size_t(kSourceStride) * kRows, 1);
    BITMAPINFOHEADER header{40, kWidth, -kRows, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    RECTL rect{0, 0, kWidth, kRows};
    vtest::FourMatrices matrices;
    const std::vector<uint8_t> untouched = std::vector<uint8_t>(size_t(kPlaneStride) * kRows, 0x5A);
    std::vector<uint8_t> planes[4];
    PlaneSurface surface{kWidth, kRows, kPlaneStride, 0, 0, {}};

    void Reset() {
        for (int p = 0; p < 4; ++p) {
            planes[p] = untouched;
            surface.planes[p] = planes[p].data();
        }
    }
    bool SurfaceUntouched() const {
        for (const auto& plane : planes) {
            if (plane != untouched) {
                return false;
            }
        }
        return true;
    }
};

// The two exports of this shape (with the header's calling convention, __stdcall on x86).
using StretchCall = decltype(&TranslateStretchRGBBitmapToBinary);

TEST(StretchAllocationFailure, WideSourceRectangles) {
    struct Case {
        const char* name;
        StretchCall convert;
        size_t requests;  // the row buffer; in colour, then one intermediate row per fetched row
    };
    for (const Case& c : {Case{"colour", TranslateStretchRGBBitmapToBinary, 3},
                          Case{"gray", TranslateStretchRGBBitmapToGrayBinary, 1}}) {
        for (uint32_t engine : {0u, 1u}) {
            SCOPED_TRACE(testing::Message() << c.name << ", engine " << engine);
            vtest::TransformPtr t = vtest::MakeTransform(vtest::ChainImage(2, engine));
            ASSERT_NE(t, nullptr);
            Stretch s;
            auto run = [&](uint32_t flags) {
                return c.convert(t.get(), s.bits.data(), &s.header, &s.rect, &s.rect, &s.surface,
                                 &s.rect, &s.matrices.set, flags);
            };
            auto call = [&] { return run(0); };
            // The surface as converted, and (colour only) as screened without conversion, which
            // is what a row whose conversion failed is screened from.
            std::vector<uint8_t> converted[4], unconverted[4];
            s.Reset();
            ASSERT_EQ(vtest::RunRefusing(0, call) & 1u, 1u);
            for (int p = 0; p < 4; ++p) {
                converted[p] = s.planes[p];
            }
            s.Reset();
            vtest::RunRefusing(0, [&] { return run(0x04); });
            for (int p = 0; p < 4; ++p) {
                unconverted[p] = s.planes[p];
            }
            vtest::SweepAllocationFailures(
                c.requests, [&] { s.Reset(); }, call,
                [&](size_t n, uint32_t result) {
                    if (n == 1) {
                        EXPECT_EQ(result, 0u);
                        EXPECT_TRUE(s.SurfaceUntouched());
                        return;
                    }
                    // Intermediate row of fetched row n - 2 refused.
                    const size_t failedRow = n - 2;
                    if (failedRow == 0) {
                        EXPECT_EQ(result, 0u);
                    } else {
                        EXPECT_EQ(result & 1u, 1u);
                    }
                    for (int p = 0; p < 4; ++p) {
                        for (size_t r = 0; r < size_t(Stretch::kRows); ++r) {
                            const size_t at = r * Stretch::kPlaneStride;
                            const auto& want = r == failedRow ? unconverted[p] : converted[p];
                            EXPECT_EQ(std::memcmp(s.planes[p].data() + at, want.data() + at,
                                                  Stretch::kPlaneStride),
                                      0)
                                << "plane " << p << ", row " << r;
                        }
                    }
                });
        }
    }
}

}  // namespace
