/*
 * Draws one terminal line that is rewritten in place. Stage resets the clock and the share done,
 * Update stores a new share and redraws if enough time has passed, and Draw remembers the text's
 * width so that the next draw or Finish can blank it out.
 */
#include "progress.h"

#include <algorithm>
#include <cmath>

namespace veldrina::cli {

namespace {

constexpr auto kQuietStart = std::chrono::milliseconds(300);
constexpr auto kRedraw = std::chrono::milliseconds(100);
constexpr double kRateAfterSeconds = 1.0;

}  // namespace

std::string ProgressText(const std::string& stage, double fraction, double elapsedSeconds) {
    if (fraction < 0)
        return stage;
    fraction = std::min(fraction, 1.0);
    char text[96];
    int n = std::snprintf(text, sizeof text, "%s %3d %%", stage.c_str(),
                          static_cast<int>(fraction * 100.0));
    // Half done after 2 s gives a rate of 0.25 and 0.5 / 0.25 = 2 s left. The test on `n` skips
    // this when the stage name has already filled the buffer.
    if (elapsedSeconds >= kRateAfterSeconds && fraction > 0 && n > 0 && size_t(n) < sizeof text) {
        const double rate = fraction / elapsedSeconds;
        const double left = (1.0 - fraction) / rate;
        std::snprintf(text + n, sizeof text - size_t(n), "  %.2f pages/s  %.0f s left", rate,
                      std::ceil(left));
    }
    return text;
}

void ProgressLine::Stage(const std::string& name) {
    stage_ = name;
    fraction_ = -1;
    start_ = Clock::now();
    // Back to the clock's epoch, so the redraw interval does not hold up the new stage's first
    // draw.
    drawn_ = {};
    if (shown_)
        Draw();
}

void ProgressLine::Update(double fraction) {
    fraction_ = fraction;
    const auto now = Clock::now();
    if (!enabled_ || now - start_ < kQuietStart || now - drawn_ < kRedraw)
        return;
    Draw();
}

void ProgressLine::Draw() {
    if (!enabled_)
        return;
    const auto now = Clock::now();
    drawn_ = now;
    const std::string text =
        ProgressText(stage_, fraction_, std::chrono::duration<double>(now - start_).count());
    // Back to the line's start, the text, and blanks over what is left of a longer one.
    std::fprintf(out_, "\r%s%*s", text.c_str(),
                 int(width_ > text.size() ? width_ - text.size() : 0), "");
    std::fflush(out_);
    width_ = text.size();
    shown_ = true;
}

void ProgressLine::Finish() {
    if (shown_) {
        std::fprintf(out_, "\r%*s\r", int(width_), "");
        std::fflush(out_);
    }
    shown_ = false;
    width_ = 0;
}

}  // namespace veldrina::cli
