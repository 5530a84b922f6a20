#include "link/engine_a.h"

#include "link/stage_loop.h"

namespace veldrina {
namespace {

// Engine A's memo: the raw input and the output of the previous pixel of this call. The first
// pixel of a call is always interpolated: the memo starts with the complement of its key, which
// it cannot equal. Engine A has no cache block.
template <class In, class Out>
class PreviousPixel {
  public:
    static constexpr uint32_t kBlockBytes = 0;

    PreviousPixel(uint8_t*, typename In::Key firstKey) : key_(~firstKey) {}

    bool Answer(typename In::Key key, typename Out::Key& out) const {
        if (key != key_) {
            return false;
        }
        out = output_;
        return true;
    }

    void Remember(typename In::Key key, typename Out::Key out) {
        key_ = key;
        output_ = out;
    }

  private:
    typename In::Key key_;
    typename Out::Key output_ = 0;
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
