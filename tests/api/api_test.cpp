// A driver's view: only the public header, only libveldrina.so.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "veldrina/veldrina.h"

namespace {

// The smallest image a driver can hand in: header, fixed tables, no links, the scratch areas.
std::vector<uint8_t> EmptyImage() {
    const uint32_t total = 2636 + 76800;
    std::vector<uint8_t> image(total, 0);
    std::memcpy(image.data(), &total, 4);
    return image;
}

TEST(PublicInterface, CopiesAndFreesATransform) {
    std::vector<uint8_t> image = EmptyImage();
    ColorTransform* transform = CopyColorTransformMToH(image.data());
    ASSERT_NE(transform, nullptr);
    EXPECT_EQ(FreeColorTransform(transform), 0);
}

TEST(PublicInterface, RefusesAnImageTooSmallForItsScratchAreas) {
    std::vector<uint8_t> image = EmptyImage();
    const uint32_t tooSmall = 2636 + 76800 - 1;
    std::memcpy(image.data(), &tooSmall, 4);
    EXPECT_EQ(CopyColorTransformMToH(image.data()), nullptr);
    EXPECT_EQ(CopyColorTransformMToH(nullptr), nullptr);
    EXPECT_EQ(FreeColorTransform(nullptr), 0);
}

}  // namespace
