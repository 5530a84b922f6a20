#include "transform_check.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "chain_reference.h"
#include "image_format.h"
#include "link_grid.h"

namespace veldrina::tools {
namespace {

using Severity = TransformFinding::Severity;
using namespace image_offset;

// Other formats by their first bytes (at least three of them, so that a transform's totalSize
// rarely spells one), for a file the library could not take anyway.
const char* KnownFormat(const std::vector<uint8_t>& b) {
    const auto starts = [&](const char* magic, size_t n, size_t at = 0) {
        return b.size() >= at + n && std::memcmp(b.data() + at, magic, n) == 0;
    };
    if (starts("\x89PNG", 4)) {
        return "a PNG image";
    }
    if (starts("\xFF\xD8\xFF", 3)) {
        return "a JPEG image";
    }
    if (starts("GIF8", 4)) {
        return "a GIF image";
    }
    if (starts("II*\0", 4) || starts("MM\0*", 4)) {
        return "a TIFF image";
    }
    if (starts("acsp", 4, 36)) {
        return "an ICC profile";
    }
    if (starts("%PDF", 4)) {
        return "a PDF document";
    }
    if (starts("PK\3\4", 4)) {
        return "an archive";
    }
    if (starts("\x7F"
               "ELF",
               4)) {
        return "an executable";
    }
    return nullptr;
}

// The row pipeline's stages for RGB rows wanted in CMYK: none when neither the chain's end nor
// inversion and black generation make CMYK of them.
bool RgbReachesCmyk(uint32_t first, uint32_t last, uint32_t blackMode) {
    if (first != kSpaceRgb) {
        return false;
    }
    if (last == kSpaceCmyk) {
        return true;
    }
    return blackMode == 3 && (last == kSpaceRgb || last == kSpaceCmy);
}

class Diagnoser {
  public:
    explicit Diagnoser(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

    TransformDiagnosis Run() {
        if (!CanBeTransform()) {
            return d_;
        }
        d_.isTransform = true;
        d_.copyAccepted = true;
        d_.convertsToCmyk = true;
        CheckSizes();
        if (v_.links.size() != v_.linkCount) {
            d_.convertsToCmyk = false;  // the records are not there to decide it
            return d_;
        }
        CheckConversion();
        return d_;
    }

  private:
    void Add(Severity severity, const std::string& text) {
        d_.findings.push_back({severity, text});
    }
    void Fault(const std::string& text) { Add(Severity::kFault, text); }
    void Problem(const std::string& text) { Add(Severity::kProblem, text); }
    void Note(const std::string& text) { Add(Severity::kNote, text); }

    // Bytes that the library could not take (too short, shorter than their totalSize, or with a
    // link table beyond it) and that also look like something else cannot be a transform file.
    // A damaged transform keeps its size, or at least a link count whose records fit the size
    // it states; a file that agrees with neither is something else too.
    bool CanBeTransform() {
        const uint64_t size = bytes_.size();
        const bool sized = ReadImageView(bytes_, &v_);
        const uint64_t tableEnd = kLinkTable + uint64_t{link_offset::kRecordSize} * v_.linkCount;
        const bool refused = !sized || v_.totalSize > size || tableEnd > v_.totalSize;
        if (const char* format = KnownFormat(bytes_); format != nullptr && refused) {
            d_.notTransform = std::string("its first bytes are those of ") + format;
            return false;
        }
        if (!sized) {
            d_.notTransform = std::to_string(size) + " bytes, fewer than the " +
                              std::to_string(kLinkTable) +
                              " of a transform image's header and fixed tables";
            return false;
        }
        if (v_.totalSize != size && tableEnd > v_.totalSize) {
            d_.notTransform = "its totalSize (" + std::to_string(v_.totalSize) +
                              ") does not fit its " + std::to_string(size) + " bytes, nor do its " +
                              std::to_string(v_.linkCount) + " link records fit its totalSize";
            return false;
        }
        return true;
    }

    // What CopyColorTransformMToH checks before it allocates, and what it could not check: that
    // the caller's block really holds totalSize bytes.
    void CheckSizes() {
        const uint64_t size = bytes_.size();
        const uint64_t total = v_.totalSize;
        if (total > size) {
            Fault("totalSize " + std::to_string(total) + " is more than the file's " +
                  std::to_string(size) + " bytes: the library would read past the image");
            d_.copyAccepted = false;
        } else if (total < size) {
            Problem("the file holds " + std::to_string(size - total) +
                    " bytes behind its totalSize of " + std::to_string(total) +
                    "; the library copies only totalSize bytes");
        }
        if (total < kLinkTable) {
            Fault("totalSize " + std::to_string(total) + " is less than the " +
                  std::to_string(kLinkTable) + " bytes of the header and fixed tables");
            d_.copyAccepted = false;
        }
        const uint64_t tableEnd = kLinkTable + uint64_t{link_offset::kRecordSize} * v_.linkCount;
        if (tableEnd > total) {
            Fault("the " + std::to_string(v_.linkCount) + " link records end at byte " +
                  std::to_string(tableEnd) + ", beyond totalSize " + std::to_string(total));
            d_.copyAccepted = false;
        }
        if (v_.links.size() != v_.linkCount) {
            Fault("the " + std::to_string(v_.linkCount) + " link records end at byte " +
                  std::to_string(tableEnd) + ", beyond the file's " + std::to_string(size) +
                  " bytes");
            d_.copyAccepted = false;
            return;
        }
        uint64_t grids = 0;
        uint64_t caches = 0;
        for (const LinkView& link : v_.links) {
            grids += link.lutSize;
            caches += link.cacheBlockSize;
        }
        const uint64_t needed = v_.scratchOffset + kScratchAreaBytes;
        if (grids + caches > UINT32_MAX) {
            Fault("the grid tables (" + std::to_string(grids) + " bytes) and cache blocks (" +
                  std::to_string(caches) + " bytes) add up to more than 32 bits hold");
            d_.copyAccepted = false;
        } else if (needed > total) {
            Fault("the link records, grid tables (" + std::to_string(grids) +
                  " bytes), cache blocks (" + std::to_string(caches) +
                  " bytes) and scratch areas (" + std::to_string(kScratchAreaBytes) +
                  " bytes) need " + std::to_string(needed) + " bytes, but totalSize is " +
                  std::to_string(total));
            d_.copyAccepted = false;
        } else if (needed < total) {
            Note(std::to_string(total - needed) + " bytes behind the scratch areas are never used");
        }
    }

    // The row pipeline for RGB rows to CMYK, and the stage of every link of the chain.
    void CheckConversion() {
        if (v_.links.empty()) {
            Fault("no links: the library converts no colour through this transform");
            d_.convertsToCmyk = false;
            return;
        }
        const uint32_t first = v_.links.front().inputSpace;
        const uint32_t last = v_.links.back().outputSpace;
        if (!RgbReachesCmyk(first, last, v_.blackMode)) {
            Fault(
                "RGB rows cannot become CMYK: the chain runs from \"" + SpaceName(first) +
                "\" to \"" + SpaceName(last) + "\" and blackMode is " +
                std::to_string(v_.blackMode) +
                (last == kSpaceRgb || last == kSpaceCmy ? " (3 inverts and generates black)" : ""));
            d_.convertsToCmyk = false;
        }
        // With chainEnabled other than 1 the links are never evaluated: what is wrong with them
        // changes nothing the library does.
        chainRuns_ = v_.chainEnabled == 1;
        if (!chainRuns_) {
            Note("chainEnabled is " + std::to_string(v_.chainEnabled) +
                 ": the links are skipped, rows pass only tone tables, inversion and black "
                 "generation");
        }
        for (size_t k = 0; k < v_.links.size(); ++k) {
            CheckLink(k);
        }
    }

    void LinkFault(const std::string& text) {
        if (chainRuns_) {
            Fault(text);
            d_.convertsToCmyk = false;
        } else {
            Problem(text + " (never evaluated)");
        }
    }

    // What the stage for the link's place accepts: its kind, a grid table that holds the grid,
    // vertex offsets that stay inside it, and under engine B a large enough cache block.
    void CheckLink(size_t k) {
        const LinkView& link = v_.links[k];
        const LinkRole role = RoleOf(k, v_.links.size());
        const std::string name = "link " + std::to_string(k) + " (" + RoleName(role) + ")";
        if (k + 1 < v_.links.size() && link.outputSpace != v_.links[k + 1].inputSpace) {
            Note(name + " ends in \"" + SpaceName(link.outputSpace) +
                 "\" but the next link starts from \"" + SpaceName(v_.links[k + 1].inputSpace) +
                 "\"");
        }
        bool kindOk = true;
        if (link.gridPoints != 17 && link.gridPoints != 33) {
            LinkFault(name + ": " + std::to_string(link.gridPoints) +
                      " grid points; the engines take 17 or 33");
            kindOk = false;
        }
        for (const auto& [count, what] :
             {std::pair{link.inputChannels, "input"}, std::pair{link.outputChannels, "output"}}) {
            if (count != 3 && count != 4) {
                LinkFault(name + ": " + std::to_string(count) + " " + what +
                          " channels; the engines take 3 or 4");
                kindOk = false;
            }
        }
        if (!kindOk) {
            return;
        }
        const bool entries8 = link.entryPrecision == 1;
        switch (role) {
            case LinkRole::kLone:
                if (!entries8) {
                    LinkFault(name + ": a lone link needs 8-bit entries (entryPrecision 1)");
                }
                break;
            case LinkRole::kFirst:
                if (entries8 || link.outputChannels != 3) {
                    LinkFault(name + ": a first link needs 16-bit entries and 3 outputs");
                }
                break;
            case LinkRole::kMiddle:
                if (entries8) {
                    LinkFault(name + ": a middle link needs 16-bit entries");
                }
                break;
            case LinkRole::kLast:
                if (!entries8 || link.inputChannels != 3) {
                    LinkFault(name + ": a last link needs 8-bit entries and 3 inputs");
                }
                break;
        }
        const int entryBytes = entries8 ? 1 : 2;
        const uint64_t gridBytes = GridTableBytes(link.gridPoints, link.inputChannels, entryBytes);
        const bool gridOk = link.lutSize >= gridBytes;
        if (!gridOk) {
            LinkFault(name + ": lutSize " + std::to_string(link.lutSize) + " is less than the " +
                      std::to_string(gridBytes) + " bytes of its grid");
        } else if (link.lutSize > gridBytes) {
            Problem(name + ": lutSize " + std::to_string(link.lutSize) + " is more than the " +
                    std::to_string(gridBytes) + " bytes of its grid; the rest is never read");
        }
        CheckVertexOffsets(link, name);
        CheckCache(link, role, name, gridOk);
    }

    // Cell bases grow with the cell indices, so an offset that stays inside the grid from the
    // first cell (no negative offset) and from the last (none past the last node) does from all.
    void CheckVertexOffsets(const LinkView& link, const std::string& name) {
        const int n = link.inputChannels;
        const std::array<int32_t, 15> want = VertexOffsetsFor(link.gridPoints, n);
        int64_t nodes = 1;
        int64_t lastCellNode = 0;
        for (int a = 0; a < n; ++a) {
            nodes *= link.gridPoints;
            lastCellNode = lastCellNode * link.gridPoints + (link.gridPoints - 2);
        }
        const int64_t lastCellBase = lastCellNode * 4;
        const int64_t lastNodeEntry = (nodes - 1) * 4;
        for (int e = 0; e < (1 << n) - 1; ++e) {
            const int64_t offset = link.vertexOffsets[static_cast<size_t>(e)];
            const int64_t right = want[static_cast<size_t>(e)];
            const std::string text = name + ": vertexOffsets[" + std::to_string(e) + "] is " +
                                     std::to_string(offset) + ", the grid needs " +
                                     std::to_string(right);
            if (offset < 0 || lastCellBase + offset > lastNodeEntry) {
                LinkFault(text + "; it addresses outside the grid");
            } else if (offset != right) {
                Problem(text);
            }
        }
    }

    // Engine B reads five entries of its place's layout; entries that answer with another output
    // than the link computes for their key change the rows.
    void CheckCache(const LinkView& link, LinkRole role, const std::string& name,
                    bool gridReadable) {
        if (v_.engineFlag == 0) {
            return;
        }
        const CacheLayout layout = CacheLayoutFor(role);
        if (link.cacheBlockSize < layout.BlockBytes()) {
            LinkFault(name + ": engine B needs a cache block of " +
                      std::to_string(layout.BlockBytes()) + " bytes, it has " +
                      std::to_string(link.cacheBlockSize));
            return;
        }
        const uint64_t limit = std::min<uint64_t>(v_.totalSize, bytes_.size());
        const uint64_t gridBytes =
            GridTableBytes(link.gridPoints, link.inputChannels, link.entryPrecision == 1 ? 1 : 2);
        if (!gridReadable || link.lutOffset + gridBytes > limit ||
            link.cacheOffset + layout.BlockBytes() > limit) {
            return;
        }
        const GridTable grid =
            GridFromBytes(bytes_.data() + link.lutOffset, link.gridPoints, link.inputChannels,
                          link.outputChannels, link.entryPrecision == 1 ? 1 : 2);
        const int bits = role == LinkRole::kLone || role == LinkRole::kFirst ? 8 : 16;
        for (int e = 0; e < kCacheEntries; ++e) {
            const CacheEntry entry = ReadCacheEntry(bytes_.data() + link.cacheOffset, role, e);
            if (InterpolateGrid(grid, entry.key, bits) != entry.result) {
                Problem(name + ": cache entry " + std::to_string(e) +
                        " holds an output the link does not compute for its key");
            }
        }
    }

    const std::vector<uint8_t>& bytes_;
    ImageView v_;
    TransformDiagnosis d_;
    bool chainRuns_ = true;
};

}  // namespace

size_t TransformDiagnosis::Count(TransformFinding::Severity severity) const {
    return static_cast<size_t>(std::count_if(
        findings.begin(), findings.end(), [&](const auto& f) { return f.severity == severity; }));
}

TransformDiagnosis DiagnoseTransform(const std::vector<uint8_t>& bytes) {
    return Diagnoser(bytes).Run();
}

}  // namespace veldrina::tools
