// Threads on separate copies of one transform image: each thread copies the shared image, runs
// every export on shared, read-only inputs into buffers of its own, and frees its copy, under
// both engines. Every thread must produce exactly what one thread alone produces. Built with
// ThreadSanitizer by the test command (tests/threads as a project of its own), where a write to
// anything the copies share is a reported race; in the other builds it checks that the results
// do not depend on what runs beside them.
#include <array>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "image_builder.h"
#include "veldrina/veldrina.h"

namespace {

constexpr int kThreads = 8;
constexpr int kRounds = 3;
constexpr int32_t kWidth = 40;
constexpr int32_t kHeight = 6;
constexpr int32_t kWideWidth = 4801;  // a temporary row buffer in the stretched conversions

// The inputs every thread reads: images for both engines, bitmaps, a matrix set, colours.
struct SharedInputs {
    std::vector<uint8_t> images[2];
    std::vector<uint8_t> rgb;   // kWidth x kHeight, three bytes per pixel
    std::vector<uint8_t> rgbx;  // kWidth x kHeight, four bytes per pixel
    std::vector<uint8_t> dib;   // 24-bit, kWideWidth x 2, bottom-up
    BITMAPINFOHEADER dibHeader{};
    std::vector<COLOR> colors;
    std::array<std::vector<uint8_t>, 4> cells;
    ThresholdMatrixSet matrices{};

    SharedInputs() {
        for (uint32_t engine = 0; engine < 2; ++engine) {
            vtest::ImageSpec desc;
            desc.engineFlag = engine;
            desc.blackMode = 3;
            desc.blackFlags = 0x3;
            vtest::LinkSpec link;  // RGB to CMY; black generation makes CMYK, inversion RGB
            link.outputChannels = 3;
            link.outputSpace = veldrina::kSpaceCmy;
            link.lut = vtest::RandomGrid(17, 3, 1, 11);
            link.cache.assign(40, 0);
            desc.links = {link};
            images[engine] = vtest::BuildImage(desc);
        }
        uint32_t x = 12345;
        auto next = [&x] {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            return static_cast<uint8_t>(x >> 24);
        };
        rgb.resize(size_t{kWidth} * kHeight * 3);
        rgbx.resize(size_t{kWidth} * kHeight * 4);
        dib.resize(size_t{(kWideWidth * 3 + 3) / 4 * 4} * 2);
        for (auto* v : {&rgb, &rgbx, &dib}) {
            for (uint8_t& b : *v) {
                b = next();
            }
        }
        dibHeader.biSize = 40;
        dibHeader.biWidth = kWideWidth;
        dibHeader.biHeight = 2;
        dibHeader.biPlanes = 1;
        dibHeader.biBitCount = 24;
        colors.resize(kWidth);
        for (COLOR& c : colors) {
            for (uint16_t& channel : c.channel) {
                channel = static_cast<uint16_t>(next() << 8 | next());
            }
        }
        matrices.polarity = 1;
        for (int p = 0; p < 4; ++p) {
            cells[p].resize(16);
            for (uint8_t& b : cells[p]) {
                b = next();
            }
            matrices.planes[p] = ThresholdPlane{4, 4, uint32_t(p), 0, 4, 0, cells[p].data()};
        }
    }
};

// Everything one pass through the exports returned and wrote.
struct Outputs {
    std::vector<uint32_t> results;
    std::vector<uint8_t> bytes;

    void Add(uint32_t result, const void* data, size_t n) {
        results.push_back(result);
        Append(data, n);
    }
    void Append(const void* data, size_t n) {
        const auto* b = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), b, b + n);
    }
    bool operator==(const Outputs&) const = default;
};

Outputs RunEveryExport(const SharedInputs& in) {
    Outputs out;
    for (const std::vector<uint8_t>& image : in.images) {
        ColorTransform* t = CopyColorTransformMToH(image.data());
        out.results.push_back(t != nullptr);
        if (t == nullptr) {
            continue;
        }
        std::vector<COLOR> colors(in.colors.size());
        out.Add(static_cast<uint32_t>(TranslateColors(t, in.colors.data(), kWidth, COLOR_RGB,
                                                      colors.data(), COLOR_CMYK)),
                colors.data(), colors.size() * sizeof(COLOR));

        // Sources of up to 4800 pixels a row are only read, whatever their layout.
        auto* rgb = const_cast<uint8_t*>(in.rgb.data());
        auto* rgbx = const_cast<uint8_t*>(in.rgbx.data());
        std::vector<uint8_t> converted(in.rgb.size());
        out.Add(static_cast<uint32_t>(TranslateRGBBitmapBits(t, rgb, 1, kWidth, kHeight, kWidth * 3,
                                                             converted.data())),
                converted.data(), converted.size());

        for (auto* toBinary : {TranslateRGBBitmapToBinary, TranslateRGBBitmapToBinaryCache}) {
            std::vector<uint8_t> planes(size_t{4} * kHeight * ((kWidth + 7) / 8));
            out.Add(toBinary(t, rgbx, 2, kWidth, kHeight, kWidth * 4, planes.data(), 4,
                             &in.matrices, 0),
                    planes.data(), planes.size());
        }
        std::vector<uint8_t> scaled(size_t{4} * 9 * ((70 + 7) / 8));
        out.Add(TranslateRGBBitmapToBinaryWithScaling(t, rgbx, 2, kWidth, kHeight, kWidth * 4,
                                                      scaled.data(), 0, &in.matrices, 0, 70, 9),
                scaled.data(), scaled.size());

        for (auto* stretch :
             {TranslateStretchRGBBitmapToBinary, TranslateStretchRGBBitmapToGrayBinary}) {
            constexpr int32_t kSurfaceWidth = 100, kSurfaceRows = 5, kStride = 13;
            std::array<std::vector<uint8_t>, 4> planes;
            PlaneSurface surface{kSurfaceWidth, -kSurfaceRows, kStride, 0, 0, {}};
            for (int p = 0; p < 4; ++p) {
                planes[p].assign(size_t{kStride} * kSurfaceRows, 0x5A);
                surface.planes[p] = planes[p].data();
            }
            const RECTL src{kWideWidth, 0, 0, 2};  // mirrored left to right
            const RECTL dst{-20, 0, 110, 5}, clip{3, 1, 97, 5};
            out.results.push_back(stretch(t, in.dib.data(), &in.dibHeader, &src, &dst, &surface,
                                          &clip, &in.matrices, 0));
            for (const auto& plane : planes) {
                out.Append(plane.data(), plane.size());
            }
        }
        FreeColorTransform(t);
    }
    return out;
}

TEST(SeparateCopies, ThreadsOnTheirOwnCopiesGetWhatOneThreadAloneGets) {
    const SharedInputs inputs;
    const Outputs reference = RunEveryExport(inputs);
    ASSERT_EQ(reference.results.size(), 2u * 8u);  // both images copied, seven calls on each
    for (size_t i = 0; i < reference.results.size(); ++i) {
        EXPECT_NE(reference.results[i], 0u) << "call " << i << " failed";
    }

    std::vector<std::array<bool, kRounds>> same(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&inputs, &reference, &mine = same[i]] {
            for (int round = 0; round < kRounds; ++round) {
                mine[round] = RunEveryExport(inputs) == reference;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int i = 0; i < kThreads; ++i) {
        for (int round = 0; round < kRounds; ++round) {
            EXPECT_TRUE(same[i][round]) << "thread " << i << ", round " << round;
        }
    }
}

}  // namespace
