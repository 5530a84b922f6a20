// One updating line on the terminal for the stages of a command that take a while.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

namespace veldrina::cli {

// "rendering  42 %" and, once a stage has run for a second, the rate in pages (whole images) a
// second and the time left: "rendering  42 %  0.61 pages/s  1 s left". A negative fraction is
// a stage whose share done is not known: its name alone.
std::string ProgressText(const std::string& stage, double fraction, double elapsedSeconds);

class ProgressLine {
  public:
    // Draws on `out` only when `enabled`; the command enables it when stderr is a terminal and
    // --quiet is not given.
    ProgressLine(std::FILE* out, bool enabled) : out_(out), enabled_(enabled) {}
    ~ProgressLine() { Finish(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // Starts a stage; nothing is drawn for it before it has run for about 300 ms.
    void Stage(const std::string& name);
    // The share of the current stage done, 0..1. Redraws at most ten times a second.
    void Update(double fraction);
    // Clears the line.
    void Finish();

  private:
    using Clock = std::chrono::steady_clock;
    void Draw();

    std::FILE* out_;
    bool enabled_;
    bool shown_ = false;
    std::string stage_;
    double fraction_ = -1;
    Clock::time_point start_ = Clock::now();
    Clock::time_point drawn_{};
    size_t width_ = 0;  // of the text drawn last
};

}  // namespace veldrina::cli
