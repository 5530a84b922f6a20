// Transform files through inspect. The file is the input itself, an image of the input's bytes
// padded to a plausible size, or a drawn image (mostly well formed) with a few fields overwritten
// and perhaps cut or extended. Inspection must report on any of them without stopping, and its
// verdict must be what the library does: usable exactly when CopyColorTransformMToH accepts the
// bytes and an RGB colour then converts to CMYK.
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <vector>

#include "harness.h"
#include "transform_builder.h"
#include "transform_image.h"
#include "veldrina/veldrina.h"

namespace {

using vfuzz::Input;

std::vector<uint8_t> DrawFile(Input& in) {
    static const vfuzz::TailBuffer room(vfuzz::kLargeCapacity);
    const uint32_t mode = in.Below(8);
    if (mode == 0) {
        std::vector<uint8_t> bytes(in.Remaining());
        in.Fill(bytes.data(), bytes.size());
        return bytes;
    }
    const vfuzz::Image image = mode == 1 ? vfuzz::RawImage(in, room) : vfuzz::DrawImage(in, room);
    if (image.data == nullptr) {
        return {};
    }
    std::vector<uint8_t> bytes(image.data, image.data + image.size);
    bytes[vfuzz::kImageEngineFlag] = static_cast<uint8_t>(in.Below(2));
    // Damage: header and link fields (the first bytes) more often than the tables behind them.
    const uint32_t writes = in.Below(4);
    for (uint32_t w = 0; w < writes; ++w) {
        const size_t span = in.OneIn(2) ? std::min<size_t>(bytes.size(), 3000) : bytes.size();
        const size_t at = in.Below(span) & ~size_t{3};
        const uint32_t value = in.OneIn(2) ? in.U32() : in.Below(64);
        for (size_t i = 0; i < 4 && at + i < bytes.size(); ++i) {
            bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
        }
    }
    if (in.OneIn(8)) {
        bytes.resize(in.Below(bytes.size() + 64));
    }
    return bytes;
}

bool LibraryConverts(const std::vector<uint8_t>& bytes) {
    ColorTransform* t = CopyColorTransformMToH(bytes.data());
    if (t == nullptr) {
        return false;
    }
    const COLOR in = {{0x1234, 0xFEDC, 0x8000, 0}};
    COLOR out = {};
    const bool converts = TranslateColors(t, &in, 1, COLOR_RGB, &out, COLOR_CMYK) != 0;
    FreeColorTransform(t);
    return converts;
}

[[noreturn]] void Disagree(const char* what, const std::string& report) {
    std::fprintf(stderr, "fuzz_inspect: %s\n%s", what, report.c_str());
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    const std::vector<uint8_t> bytes = DrawFile(in);
    const size_t liveBefore = vtest::LiveBlocks();
    std::ostringstream out;
    const bool usable = veldrina::tools::InspectTransform(bytes, out) !=
                        veldrina::tools::InspectVerdict::kNotUsable;
    const std::string report = out.str();
    if (report.find("inspection stopped") != std::string::npos) {
        Disagree("inspection stopped", report);
    }
    // The library can only be handed bytes that hold the totalSize they state.
    const bool callable = bytes.size() >= 4 && (bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                                                uint32_t{bytes[3]} << 24) <= bytes.size();
    if (!callable) {
        if (usable) {
            Disagree("usable, but the bytes do not hold their totalSize", report);
        }
    } else if (LibraryConverts(bytes) != usable) {
        Disagree(usable ? "the library cannot use what inspect calls usable"
                        : "the library uses what inspect calls not usable",
                 report);
    }
    vfuzz::ExpectNoLeak(liveBefore, "inspect");
    return 0;
}
