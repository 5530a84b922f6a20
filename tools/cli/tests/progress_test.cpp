// The progress line's words: the share done, then the rate and the time left once a stage has
// run long enough to know them.
#include <gtest/gtest.h>

#include "progress.h"

namespace veldrina::cli {
namespace {

TEST(Progress, RateAndTimeLeftOnceAStageHasRunASecond) {
    EXPECT_EQ(ProgressText("rendering", 0.25, 0.5), "rendering  25 %");
    EXPECT_EQ(ProgressText("rendering", 0.5, 2.0), "rendering  50 %  0.25 pages/s  2 s left");
    EXPECT_EQ(ProgressText("writing", 1.0, 4.0), "writing 100 %  0.25 pages/s  0 s left");
    EXPECT_EQ(ProgressText("converting (one call)", -1, 5.0), "converting (one call)");
}

TEST(Progress, DrawsNothingWhenDisabled) {
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    {
        ProgressLine line(out, false);
        line.Stage("rendering");
        line.Update(0.5);
    }
    EXPECT_EQ(std::ftell(out), 0);
    std::fclose(out);
}

}  // namespace
}  // namespace veldrina::cli
