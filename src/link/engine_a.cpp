#include "link/engine_a.h"

#include "link/stage_loop.h"

namespace veldrina {
namespace {

// Engine A's memo holds nothing: the row loop gives a pixel that repeats the one before it that
// pixel's output, and every other pixel, the first of the call included, is interpolated.
// Engine A has no cache block.
template <class In, class Out>
class PreviousPixel {
  public:
    static constexpr uint32_t kBlockBytes = 0;

    explicit PreviousPixel(uint8_t*) {}

    bool Answer(typename In::Key, typename Out::Key&) const { return false; }

    void Remember(typename In::Key, typename Out::Key) {}
};

}  // namespace

int32_t TranslateSingleLink(const CustomLink* link, uint8_t* pixels, int32_t pixelCount) {
    return RunStage<LoneStage, PreviousPixel>(link, pixels, pixels, pixelCount);
}

int32_t TranslateFirstLink(const CustomLink* link, const uint8_t* pixels,
                           IntermediatePixel* intermediate, int32_t pixelCount) {
    return RunStage<FirstStage, PreviousPixel>(link, pixels, Bytes(intermediate), pixelCount);
}

int32_t TranslateMiddleLink(const CustomLink* link, IntermediatePixel* intermediate,
                            int32_t pixelCount) {
    return RunStage<MiddleStage, PreviousPixel>(link, Bytes(intermediate), Bytes(intermediate),
                                                pixelCount);
}

int32_t TranslateLastLink(const CustomLink* link, const IntermediatePixel* intermediate,
                          uint8_t* pixels, int32_t pixelCount) {
    return RunStage<LastStage, PreviousPixel>(link, Bytes(intermediate), pixels, pixelCount);
}

}  // namespace veldrina
