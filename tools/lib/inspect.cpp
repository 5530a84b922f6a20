// A readable account of a transform image: its structure, what the library will do with it,
// the faults found in it, and whether the library accepts it.
#include <algorithm>
#include <exception>
#include <iomanip>
#include <sstream>

#include "chain_reference.h"
#include "image_format.h"
#include "link_grid.h"
#include "transform_builder.h"
#include "transform_check.h"
#include "veldrina/veldrina.h"

namespace veldrina::tools {
namespace {

// Padded to eight digits: 11 becomes 0x0000000b.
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

// Bits other than these four are not named, so a word holding just such bits also reads "none";
// the hexadecimal value that Inspect prints beside it still shows them.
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
    // Any mode other than 0 and 3 gets the second text.
    return mode == 3 ? "K cleared, then generated" : "black generation on K as the links leave it";
}

// Which stages the row pipeline runs for a row in `src` wanted in `dst`, with no options.
std::string StagesText(const ImageView& v, uint32_t src, uint32_t dst) {
    // Also keeps front() and back() below from being called on an empty vector.
    if (v.links.empty()) {
        return "nothing (no links)";
    }
    // Only the two ends of the chain decide which stages apply; the spaces between links are not
    // looked at.
    const uint32_t first = v.links.front().inputSpace;
    const uint32_t last = v.links.back().outputSpace;
    enum { kTone = 1, kChain = 2, kInvert = 4, kBlack = 8 };
    int mask = 0;
    if (src != first) {
        mask = 0;
    } else if (dst == last) {
        // Black generation needs a K channel, so it joins only when CMYK is wanted.
        mask = dst == kSpaceCmyk ? kTone | kChain | kBlack : kTone | kChain;
    } else if ((dst == kSpaceRgb && last == kSpaceCmy) || (dst == kSpaceCmy && last == kSpaceRgb)) {
        // RGB and CMY are complements, so inverting the result bridges a chain that ends in the
        // other one.
        mask = kTone | kChain | kInvert;
    } else if (dst == kSpaceCmyk && v.blackMode == 3 && last == kSpaceRgb) {
        // A chain ending in RGB with CMYK wanted gets all four stages in mode 3: the inversion
        // gives CMY, then black is generated. In another mode no branch matches and the row is
        // refused.
        mask = kTone | kChain | kInvert | kBlack;
    } else if (dst == kSpaceCmyk && v.blackMode == 3 && last == kSpaceCmy) {
        mask = kTone | kChain | kBlack;
    }
    // Tone tables apply to RGB input alone. Every mask set above also holds kChain, so dropping
    // kTone never turns an accepted pair into a refused one.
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
    // A stage in the mask can still be switched off by the image. RGB to RGB with both tone tables
    // disabled and chainEnabled 0 leaves no name and reads "unchanged", which is not the same as
    // refused.
    add(kTone, v.toneEnableA || v.toneEnableB, "tone tables");
    add(kChain, v.chainEnabled == 1, "links");
    add(kInvert, true, "inversion");
    add(kBlack, v.blackMode != 0, "black generation");
    return text.empty() ? "unchanged" : text;
}

// What the library itself says: whether it copies the image, and whether an RGB colour then
// converts to CMYK. Only called for an image that holds its totalSize bytes.
struct LibraryAnswer {
    bool copies = false;
    bool converts = false;
};

LibraryAnswer AskLibrary(const std::vector<uint8_t>& image) {
    LibraryAnswer answer;
    // The call receives a bare pointer without a length, so Inspect has to compare totalSize with
    // the real size beforehand.
    ColorTransform* transform = CopyColorTransformMToH(image.data());
    if (transform == nullptr) {
        return answer;
    }
    answer.copies = true;
    const COLOR in = {{0x8000, 0x4000, 0xC000, 0}};
    COLOR out = {};
    // Just the success of the call is kept; the converted colour is dropped.
    answer.converts = TranslateColors(transform, &in, 1, COLOR_RGB, &out, COLOR_CMYK) != 0;
    FreeColorTransform(transform);
    return answer;
}

const char* SeverityName(TransformFinding::Severity severity) {
    switch (severity) {
        case TransformFinding::Severity::kFault:
            return "fault";
        case TransformFinding::Severity::kProblem:
            return "problem";
        case TransformFinding::Severity::kNote:
            return "note";
    }
    return "?";
}

// Prints the structure first, then the findings, the library's answer and the verdict. The verdict
// rests on the diagnosis alone: a refusal by the library is printed but does not change it.
InspectVerdict Inspect(const std::vector<uint8_t>& image, std::ostream& out) {
    const TransformDiagnosis diagnosis = DiagnoseTransform(image);
    if (!diagnosis.isTransform) {
        out << "not a transform file: " << diagnosis.notTransform << "\n";
        return InspectVerdict::kNotUsable;
    }
    ImageView v;
    // When the link records do not fit the image, links stays empty while linkCount keeps the
    // stored number; the comparisons of the two below tell that case apart.
    ReadImageView(image, &v);
    out << "transform image, " << image.size() << " bytes (totalSize " << v.totalSize << ")\n";
    out << "  chainEnabled " << v.chainEnabled << (v.chainEnabled == 1 ? "" : " (links skipped)")
        << ", engine " << (v.engineFlag ? "B" : "A") << " (engineFlag " << v.engineFlag << ")\n";
    out << "  blackMode " << v.blackMode << ": " << BlackModeText(v.blackMode) << "\n";
    out << "  blackFlags " << Hex(v.blackFlags) << ": " << FlagsText(v.blackFlags) << "\n";
    out << "  tone table A " << (v.toneEnableA ? "enabled" : "disabled") << ", tone table B "
        << (v.toneEnableB ? "enabled" : "disabled") << "\n";
    {
        // Starting from the opposite extremes lets the first entry set both bounds.
        uint32_t lo = 0xFFFF;
        uint32_t hi = 0;
        for (uint32_t k = 0; k < 256; ++k) {
            const uint32_t e = ReadU16(image, image_offset::kInkLimitTable + 2 * k);
            lo = std::min(lo, e);
            hi = std::max(hi, e);
        }
        // One fully covered ink counts 255, and adding 127 rounds to the nearest per cent: 765
        // gives 300, and 700 (274.5) gives 275. The percentage is taken from the lowest entry,
        // hence "at least" when the entries differ.
        out << "  ink limit " << lo << (lo == hi ? "" : " to " + std::to_string(hi)) << " ("
            << (lo * 100 + 127) / 255 << " % total area coverage" << (lo == hi ? "" : " at least")
            << ")\n";
    }
    out << "  links: " << v.linkCount << (v.links.size() == v.linkCount ? "" : " (not in the file)")
        << "\n";
    // The grids, to show what each cache entry should hold; only engine B reads the caches.
    std::vector<GridTable> grids;
    std::string gridError;
    // For engine A the grids are never built and gridsOk stays false, so the loop below skips the
    // entries before it would index grids.
    const bool gridsOk = v.engineFlag != 0 && GridsOfImage(image, v, &grids, &gridError);
    for (size_t k = 0; k < v.links.size(); ++k) {
        const LinkView& link = v.links[k];
        const LinkRole role = RoleOf(k, v.links.size());
        out << "    link " << k << " (" << RoleName(role) << "): \"" << SpaceName(link.inputSpace)
            << "\" -> \"" << SpaceName(link.outputSpace) << "\", " << link.inputChannels << " in, "
            << link.outputChannels << " out, " << link.gridPoints << " points, "
            << (link.entryPrecision == 1 ? 8 : 16) << "-bit entries\n";
        out << "      grid table " << link.lutSize << " bytes at " << link.lutOffset
            << ", cache block " << link.cacheBlockSize << " bytes at " << link.cacheOffset << "\n";
        const CacheLayout layout = CacheLayoutFor(role);
        // ReadCacheEntry gets a raw pointer, so the whole block must lie within both the stated
        // and the real size. This also skips links without a cache, whose block size is 0.
        if (!gridsOk || link.cacheBlockSize < layout.BlockBytes() ||
            link.cacheOffset + layout.BlockBytes() >
                std::min<uint64_t>(v.totalSize, image.size())) {
            continue;
        }
        // Matches the key widths of CacheLayoutFor: 4-byte keys hold 8-bit channels, 8-byte keys
        // 16-bit ones. With the wrong depth, sound entries would be shown as differing from the
        // grid.
        const int bits = role == LinkRole::kLone || role == LinkRole::kFirst ? 8 : 16;
        for (int e = 0; e < kCacheEntries; ++e) {
            const CacheEntry entry = ReadCacheEntry(image.data() + link.cacheOffset, role, e);
            // Each key is converted afresh through the grid, and the outcome is printed only where
            // it differs from the stored result.
            const Pixel truth = InterpolateGrid(grids[k], entry.key, bits);
            out << "      cache entry " << e << ": " << PixelText(entry.key, 4) << " -> "
                << PixelText(entry.result, 4)
                << (truth == entry.result ? "" : "  (the link gives " + PixelText(truth, 4) + ")")
                << "\n";
        }
    }
    // Without the records, scratchOffset would merely mark the end of the link table. An image
    // with no links passes this test, and its rows read "nothing (no links)".
    if (v.links.size() == v.linkCount) {
        out << "  scratch areas at " << v.scratchOffset << ", image needs "
            << v.scratchOffset + kScratchAreaBytes << " bytes\n";
        out << "  RGB rows to CMYK: " << StagesText(v, kSpaceRgb, kSpaceCmyk) << "\n";
        out << "  RGB rows to RGB: " << StagesText(v, kSpaceRgb, kSpaceRgb) << "\n";
    }
    for (const TransformFinding& finding : diagnosis.findings) {
        out << "  " << SeverityName(finding.severity) << ": " << finding.text << "\n";
    }
    const size_t faults = diagnosis.Count(TransformFinding::Severity::kFault);
    const size_t problems = diagnosis.Count(TransformFinding::Severity::kProblem);
    // Notes are not counted, so this line can follow a list of notes.
    if (faults + problems == 0) {
        out << "  no faults or problems found\n";
    }
    // A file longer than totalSize still goes to the library; one that is shorter, or whose
    // totalSize does not even cover the header and fixed tables, does not.
    if (v.totalSize > image.size() || v.totalSize < image_offset::kLinkTable) {
        out << "library: not called, the file does not hold the totalSize it states\n";
    } else {
        const LibraryAnswer answer = AskLibrary(image);
        out << "library: CopyColorTransformMToH " << (answer.copies ? "accepts" : "refuses")
            << " it";
        if (answer.copies) {
            out << "; RGB to CMYK " << (answer.converts ? "converts" : "fails");
        }
        out << "\n";
    }
    // Tested before the problem count, so an unusable image is reported as such whatever else was
    // found.
    if (!diagnosis.Usable()) {
        out << "verdict: the library cannot use it (" << faults << " fault"
            << (faults == 1 ? "" : "s") << ")\n";
        return InspectVerdict::kNotUsable;
    }
    if (problems != 0) {
        out << "verdict: usable, with " << problems << " problem" << (problems == 1 ? "" : "s")
            << "\n";
        return InspectVerdict::kUsableWithProblems;
    }
    out << "verdict: usable\n";
    return InspectVerdict::kUsable;
}

}  // namespace

InspectVerdict InspectTransform(const std::vector<uint8_t>& image, std::ostream& out) {
    // Checked reads such as ReadU16 throw past the end of the bytes. What was already written to
    // out stays there, so the report then breaks off with the line below.
    try {
        return Inspect(image, out);
    } catch (const std::exception& e) {
        out << "inspection stopped: " << e.what() << "\n";
        return InspectVerdict::kNotUsable;
    }
}

}  // namespace veldrina::tools
