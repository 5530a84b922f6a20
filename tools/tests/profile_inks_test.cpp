// The dots of a printer profile, as the preview composites them.
#include <gtest/gtest.h>

#include "profile_inks.h"
#include "tools_test_support.h"

namespace veldrina::tools {
namespace {

double Luminance(const std::array<double, 3>& c) {
    return 0.2126 * c[0] + 0.7152 * c[1] + 0.0722 * c[2];
}

TEST(InkTableOfProfile, GivesThePrintersPaperAndInks) {
    InkTable cmyk{};
    std::string error;
    ASSERT_TRUE(InkTableOfProfile(vtools::ReadProfile("default_cmyk.icc"), &cmyk, &error)) << error;
    for (size_t c = 0; c < 3; ++c)
        EXPECT_NEAR(cmyk[0][c], 1.0, 0.01) << "paper is the white it is relative to";
    // Cyan passes blue and green but little red; black and all four inks are darkest.
    EXPECT_LT(cmyk[1][0], 0.2 * cmyk[1][2]);
    EXPECT_LT(Luminance(cmyk[8]), 0.1);
    EXPECT_LT(Luminance(cmyk[15]), Luminance(cmyk[8]));
    EXPECT_LT(Luminance(cmyk[7]), Luminance(cmyk[3]));

    // A CMY printer has no black ink of its own: the library's K prints as C, M and Y.
    InkTable cmy{};
    ASSERT_TRUE(InkTableOfProfile(vtools::MakeCmyPrinterProfile(), &cmy, &error)) << error;
    EXPECT_EQ(cmy[8], cmy[7]);
    EXPECT_EQ(cmy[9], cmy[7]);
    EXPECT_GT(cmy[0][0], 0.95);

    InkTable none{};
    EXPECT_FALSE(InkTableOfProfile(vtools::ReadProfile("srgb.icc"), &none, &error));
    EXPECT_NE(error.find("printer profile"), std::string::npos) << error;
}

}  // namespace
}  // namespace veldrina::tools
