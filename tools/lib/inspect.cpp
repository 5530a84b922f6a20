// A readable account of a transform image: its structure, what the library will do with it,
// the faults found in it, and whether the library accepts it.
#include <exception>
#include <iomanip>
#include <sstream>

#include "chain_reference.h"
#include "image_format.h"
#include "transform_builder.h"
#include "veldrina/veldrina.h"

namespace veldrina::tools {
namespace {

std::string Hex(uint32_t v) {
    std::ostringstream s;
    s << "0x" << std::hex << std::setw(8) << std::setfill('0') << v;
    return s.str();
}

std::string PixelText(const Pixel& p, int channels) {
    std::string text = "(";
    for (int c = 0; c < channels; ++c) {
        text += (c ? ", " : "") + std::to_string(p[static_cast<size_t>(c)]);
    }
    return text + ")";
}

std::string FlagsText(uint32_t flags) {
    std::string text;
    const auto add = [&](uint32_t bit, const char* name) {
        if (flags & bit) {
            text += text.empty() ? name : std::string(", ") + name;
        }
    };
    add(kFlagRemoveUnderColor, "under-colour removal");
    add(kFlagGenerateBlack, "black generation");
    add(kFlagSolidBlackB, "solid black rule B");
    add(kFlagSolidBlackA, "solid black rule A");
    return text.empty() ? "none" : text;
}

std::string BlackModeText(uint32_t mode) {
    if (mode == 0) {
        return "no black generation";
    }
    return mode == 3 ? "K cleared, then generated" : "black generation on K as the links leave it";
}

// Which stages the row pipeline runs for a row in `src` wanted in `dst`, with no options.
std::string StagesText(const ImageView& v, uint32_t src, uint32_t dst) {
    if (v.links.empty()) {
        return "nothing (no links)";
    }
    const uint32_t first = v.links.front().inputSpace;
    const uint32_t last = v.links.back().outputSpace;
    enum { kTone = 1, kChain = 2, kInvert = 4, kBlack = 8 };
    int mask = 0;
    if (src != first) {
        mask = 0;
    } else if (dst == last) {
        mask = dst == kSpaceCmyk ? kTone | kChain | kBlack : kTone | kChain;
    } else if ((dst == kSpaceRgb && last == kSpaceCmy) || (dst == kSpaceCmy && last == kSpaceRgb)) {
        mask = kTone | kChain | kInvert;
    } else if (dst == kSpaceCmyk && v.blackMode == 3 && last == kSpaceRgb) {
        mask = kTone | kChain | kInvert | kBlack;
    } else if (dst == kSpaceCmyk && v.blackMode == 3 && last == kSpaceCmy) {
        mask = kTone | kChain | kBlack;
    }
    if (src != kSpaceRgb) {
        mask &= ~kTone;
    }
    if (mask == 0) {
        return "refused (no stage applies)";
    }
    std::string text;
    const auto add = [&](int bit, bool runs, const char* name) {
        if ((mask & bit) && runs) {
            text += text.empty() ? name : std::string(", ") + name;
        }
    };
    add(kTone, v.toneEnableA || v.toneEnableB, "tone tables");
    add(kChain, v.chainEnabled == 1, "links");
    add(kInvert, true, "inversion");
    add(kBlack, v.blackMode != 0, "black generation");
    return text.empty() ? "unchanged" : text;
}

// Whether the stage for a link's role converts a link of its kind.
std::string KindProblem(const LinkView& link, LinkRole role) {
    const bool gridOk = link.gridPoints == 17 || link.gridPoints == 33;
    const bool channelsOk = (link.inputChannels == 3 || link.inputChannels == 4) &&
                            (link.outputChannels == 3 || link.outputChannels == 4);
    if (!gridOk || !channelsOk) {
        return "grid points or channel counts the engines do not convert";
    }
    const bool entries8 = link.entryPrecision == 1;
    switch (role) {
        case LinkRole::kLone:
            return entries8 ? "" : "a lone link needs 8-bit entries";
        case LinkRole::kFirst:
            return !entries8 && link.outputChannels == 3
                       ? ""
                       : "a first link needs 16-bit entries and 3 outputs";
        case LinkRole::kMiddle:
            return entries8 ? "a middle link needs 16-bit entries" : "";
        case LinkRole::kLast:
            return entries8 && link.inputChannels == 3
                       ? ""
                       : "a last link needs 8-bit entries and 3 inputs";
    }
    return "";
}

bool LibraryAccepts(const std::vector<uint8_t>& image) {
    ColorTransform* transform = CopyColorTransformMToH(image.data());
    if (transform == nullptr) {
        return false;
    }
    FreeColorTransform(transform);
    return true;
}

bool Inspect(const std::vector<uint8_t>& image, std::ostream& out) {
    ImageView v;
    if (!ReadImageView(image, &v)) {
        out << "not a transform image: " << image.size() << " bytes, fewer than the "
            << image_offset::kLinkTable << " of the header and fixed tables\n";
        return false;
    }
    std::vector<std::string> problems;
    std::vector<std::string> notes;
    out << "transform image, " << image.size() << " bytes (totalSize " << v.totalSize << ")\n";
    if (v.totalSize != image.size()) {
        problems.push_back("totalSize " + std::to_string(v.totalSize) + " differs from the " +
                           std::to_string(image.size()) + " bytes at hand");
    }
    out << "  chainEnabled " << v.chainEnabled << (v.chainEnabled == 1 ? "" : " (links skipped)")
        << ", engine " << (v.engineFlag ? "B" : "A") << " (engineFlag " << v.engineFlag << ")\n";
    out << "  blackMode " << v.blackMode << ": " << BlackModeText(v.blackMode) << "\n";
    out << "  blackFlags " << Hex(v.blackFlags) << ": " << FlagsText(v.blackFlags) << "\n";
    out << "  tone table A " << (v.toneEnableA ? "enabled" : "disabled") << ", tone table B "
        << (v.toneEnableB ? "enabled" : "disabled") << "\n";
    {
        uint32_t lo = 0xFFFF;
        uint32_t hi = 0;
        for (uint32_t k = 0; k < 256; ++k) {
            const uint32_t e = ReadU16(image, image_offset::kInkLimitTable + 2 * k);
            lo = std::min(lo, e);
            hi = std::max(hi, e);
        }
        out << "  ink limit " << lo << (lo == hi ? "" : " to " + std::to_string(hi)) << " ("
            << (lo * 100 + 127) / 255 << " % total area coverage" << (lo == hi ? "" : " at least")
            << ")\n";
    }
    out << "  links: " << v.linkCount << "\n";
    if (v.links.size() != v.linkCount) {
        problems.push_back("the link table of " + std::to_string(v.linkCount) +
                           " records does not fit in the image");
    }
    std::vector<GridTable> grids;
    std::string gridError;
    const bool gridsOk = GridsOfImage(image, v, &grids, &gridError);
    for (size_t k = 0; k < v.links.size(); ++k) {
        const LinkView& link = v.links[k];
        const LinkRole role = RoleOf(k, v.links.size());
        const std::string name = "link " + std::to_string(k);
        out << "    " << name << " (" << RoleName(role) << "): \"" << SpaceName(link.inputSpace)
            << "\" -> \"" << SpaceName(link.outputSpace) << "\", " << link.inputChannels << " in, "
            << link.outputChannels << " out, " << link.gridPoints << " points, "
            << (link.entryPrecision == 1 ? 8 : 16) << "-bit entries\n";
        out << "      grid table " << link.lutSize << " bytes at " << link.lutOffset
            << ", cache block " << link.cacheBlockSize << " bytes at " << link.cacheOffset << "\n";
        const std::string kind = KindProblem(link, role);
        if (!kind.empty()) {
            problems.push_back(name + ": " + kind);
        }
        if (link.gridPoints == 17 || link.gridPoints == 33) {
            const int n = link.inputChannels == 4 ? 4 : 3;
            const std::array<int32_t, 15> want = VertexOffsetsFor(link.gridPoints, n);
            for (int e = 0; e < (1 << n) - 1; ++e) {
                if (link.vertexOffsets[static_cast<size_t>(e)] != want[static_cast<size_t>(e)]) {
                    problems.push_back(name + ": vertexOffsets[" + std::to_string(e) + "] is " +
                                       std::to_string(link.vertexOffsets[static_cast<size_t>(e)]) +
                                       ", the grid needs " +
                                       std::to_string(want[static_cast<size_t>(e)]));
                    break;
                }
            }
        }
        if (k + 1 < v.links.size() && link.outputSpace != v.links[k + 1].inputSpace) {
            notes.push_back(name + " ends in \"" + SpaceName(link.outputSpace) +
                            "\" but the next link starts from \"" +
                            SpaceName(v.links[k + 1].inputSpace) + "\"");
        }
        if (v.engineFlag == 0) {
            continue;
        }
        const CacheLayout layout = CacheLayoutFor(role);
        if (link.cacheBlockSize < layout.BlockBytes()) {
            problems.push_back(name + ": engine B needs a cache block of " +
                               std::to_string(layout.BlockBytes()) + " bytes");
            continue;
        }
        if (!gridsOk || link.cacheOffset + layout.BlockBytes() > image.size()) {
            continue;
        }
        const int keyChannels = 4;
        for (int e = 0; e < kCacheEntries; ++e) {
            const CacheEntry entry = ReadCacheEntry(image.data() + link.cacheOffset, role, e);
            const int bits = role == LinkRole::kLone || role == LinkRole::kFirst ? 8 : 16;
            const Pixel truth = InterpolateGrid(grids[k], entry.key, bits);
            out << "      cache entry " << e << ": " << PixelText(entry.key, keyChannels) << " -> "
                << PixelText(entry.result, 4)
                << (truth == entry.result ? "" : "  (the link gives " + PixelText(truth, 4) + ")")
                << "\n";
            if (truth != entry.result) {
                problems.push_back(name + ": cache entry " + std::to_string(e) +
                                   " holds an output the link does not compute for its key");
            }
        }
    }
    if (!gridsOk && v.links.size() == v.linkCount) {
        problems.push_back(gridError);
    }
    const uint64_t needed = v.scratchOffset + kScratchAreaBytes;
    out << "  scratch areas at " << v.scratchOffset << ", image needs " << needed << " bytes\n";
    if (needed > v.totalSize) {
        problems.push_back("totalSize " + std::to_string(v.totalSize) +
                           " leaves no room for the scratch areas (" + std::to_string(needed) +
                           " needed)");
    }
    out << "  RGB rows to CMYK: " << StagesText(v, kSpaceRgb, kSpaceCmyk) << "\n";
    out << "  RGB rows to RGB: " << StagesText(v, kSpaceRgb, kSpaceRgb) << "\n";
    for (const std::string& note : notes) {
        out << "  note: " << note << "\n";
    }
    for (const std::string& problem : problems) {
        out << "  problem: " << problem << "\n";
    }
    if (problems.empty()) {
        out << "  no problems found\n";
    }
    bool accepted = false;
    if (v.totalSize > image.size() || v.totalSize < image_offset::kLinkTable) {
        out << "CopyColorTransformMToH: not tried, the image is shorter than its totalSize\n";
    } else {
        accepted = LibraryAccepts(image);
        out << "CopyColorTransformMToH: " << (accepted ? "accepted" : "refused") << "\n";
    }
    return accepted && problems.empty();
}

}  // namespace

bool InspectTransform(const std::vector<uint8_t>& image, std::ostream& out) {
    try {
        return Inspect(image, out);
    } catch (const std::exception& e) {
        out << "inspection stopped: " << e.what() << "\n";
        return false;
    }
}

}  // namespace veldrina::tools
