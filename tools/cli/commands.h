// The subcommands of `veldrina`. Each returns the process exit code and reports faults by
// throwing std::runtime_error, which main turns into a message and exit code 1.
#pragma once

#include <optional>
#include <string>

#include "preview.h"
#include "render.h"
#include "transform_source.h"

namespace veldrina::cli {

struct RenderCommand {
    std::string input;  // empty: the built-in test chart
    std::string outputDir = "veldrina-out";
    TransformChoice transform;
    std::string screen = "bluenoise";
    RenderRequest request;
    bool writePreview = true;
    // Size and ink colours of preview.png.
    PreviewOptions preview;
    bool quiet = false;  // no progress line, even on a terminal
};
int RunRender(const RenderCommand& command);

struct ScreensCommand {
    std::string kind;
    std::string outputDir;
};
int RunScreens(const ScreensCommand& command);

int RunBuildTransform(const tools::BuildOptions& options, const std::string& output);
int RunInspect(const std::string& file, const std::string& plot);

// "W,H" or "WxH" and "left,top,right,bottom"; throw std::runtime_error for anything else.
std::pair<uint32_t, uint32_t> ParseSize(const std::string& text);
RECTL ParseRect(const std::string& text);

}  // namespace veldrina::cli
