/*
 * Lays a described transform image out as bytes and takes such bytes apart again. SerializeImage
 * adds up the total first, then fills the header, the tables and the link records, and behind them
 * puts all grid tables followed by all caches. ReadImageView finds those blocks by adding up the
 * recorded sizes in the same order, so the two functions must change together. Both go through the
 * little-endian accessors. RoleOf and CacheLayoutFor turn a link's place in the chain into the
 * widths of its cache entries.
 */
#include "image_format.h"

#include <stdexcept>

namespace veldrina::tools {

// The low byte comes first: 34 12 reads as 0x1234. at() throws std::out_of_range when either byte
// lies past the end.
uint16_t ReadU16(const std::vector<uint8_t>& b, uint64_t at) {
    return static_cast<uint16_t>(b.at(at) | (b.at(at + 1) << 8));
}

uint32_t ReadU32(const std::vector<uint8_t>& b, uint64_t at) {
    // Widened before the shift, since a byte of 0x80 or more shifted by 24 as an int would reach
    // the sign bit.
    return static_cast<uint32_t>(b.at(at)) | (static_cast<uint32_t>(b.at(at + 1)) << 8) |
           (static_cast<uint32_t>(b.at(at + 2)) << 16) |
           (static_cast<uint32_t>(b.at(at + 3)) << 24);
}

void WriteU16(std::vector<uint8_t>& b, uint64_t at, uint16_t v) {
    b.at(at) = static_cast<uint8_t>(v);
    b.at(at + 1) = static_cast<uint8_t>(v >> 8);
}

void WriteU32(std::vector<uint8_t>& b, uint64_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        b.at(at + static_cast<uint64_t>(i)) = static_cast<uint8_t>(v >> (8 * i));
    }
}

// A single link is tested first, as it is both first and last. Two links have no middle. index
// must be below linkCount, because a larger one would come out as kMiddle.
LinkRole RoleOf(size_t index, size_t linkCount) {
    if (linkCount == 1) {
        return LinkRole::kLone;
    }
    if (index == 0) {
        return LinkRole::kFirst;
    }
    return index + 1 == linkCount ? LinkRole::kLast : LinkRole::kMiddle;
}

const char* RoleName(LinkRole role) {
    switch (role) {
        case LinkRole::kLone:
            return "lone";
        case LinkRole::kFirst:
            return "first";
        case LinkRole::kMiddle:
            return "middle";
        case LinkRole::kLast:
            return "last";
    }
    return "?";
}

// The result width of one link equals the key width of the next: 4 bytes at the outer ends of the
// chain, 8 between links. The block of a first link therefore takes 5 * (4 + 8) = 60 bytes, that
// of a middle link 80.
CacheLayout CacheLayoutFor(LinkRole role) {
    switch (role) {
        case LinkRole::kLone:
            return {4, 4};
        case LinkRole::kFirst:
            return {4, 8};
        case LinkRole::kMiddle:
            return {8, 8};
        case LinkRole::kLast:
            return {8, 4};
    }
    return {0, 0};
}

// Offsets count entries, not bytes. For g = 17 and n = 3 the strides are 1156, 68 and 4, so k = 5
// (axes 0 and 2) stores 1160 in element 4. n may be at most 4, which fills all 15 elements.
std::array<int32_t, 15> VertexOffsetsFor(int g, int n) {
    // Axis a advances by 4 g^(n-1-a) entries; element k-1 sums the strides of the bits of k.
    std::array<int32_t, 15> offsets{};
    // With n = 3 this is 7, and elements 7 to 14 keep their initial 0.
    const int used = (1 << n) - 1;
    for (int k = 1; k <= used; ++k) {
        int32_t sum = 0;
        for (int a = 0; a < n; ++a) {
            if ((k >> a) & 1) {
                int32_t stride = 4;
                for (int i = 0; i < n - 1 - a; ++i) {
                    stride *= g;
                }
                sum += stride;
            }
        }
        offsets[static_cast<size_t>(k - 1)] = sum;
    }
    return offsets;
}

// 17 points on 3 axes make 4913 nodes, so 19652 bytes with 8-bit entries and 39304 with 16-bit
// ones.
uint64_t GridTableBytes(int g, int n, int entryBytes) {
    uint64_t nodes = 1;
    for (int i = 0; i < n; ++i) {
        nodes *= static_cast<uint64_t>(g);
    }
    return nodes * 4 * static_cast<uint64_t>(entryBytes);
}

// The first character sits in the top byte, so 0x52474220 gives "RGB ". Bytes that are not
// printable ASCII become '?', which keeps control characters from a damaged image out of the text.
std::string SpaceName(uint32_t s) {
    std::string name;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((s >> shift) & 0xFF);
        name += (c >= 0x20 && c < 0x7F) ? c : '?';
    }
    return name;
}

std::vector<uint8_t> SerializeImage(const ImageDescription& d) {
    using namespace image_offset;
    uint64_t variable = 0;
    for (const LinkDescription& link : d.links) {
        variable += link.lut.size() + link.cache.size();
    }
    const uint64_t tableEnd = kLinkTable + uint64_t{link_offset::kRecordSize} * d.links.size();
    const uint64_t total = tableEnd + variable + kScratchAreaBytes;
    // The sum is kept in 64 bits so that it cannot wrap before this test. Once it has passed,
    // every block size fits the 32-bit casts below.
    if (total > UINT32_MAX) {
        throw std::length_error("the transform image would exceed 4 GiB");
    }
    // The zero fill counts: whatever is not written below, the scratch area included, stays 0.
    std::vector<uint8_t> image(static_cast<size_t>(total), 0);
    WriteU32(image, kTotalSize, static_cast<uint32_t>(total));
    WriteU32(image, kChainEnabled, d.chainEnabled);
    WriteU32(image, kBlackMode, d.blackMode);
    // A missing table is stored as disabled but still filled with the identity ramp, entry i
    // holding i.
    const auto putTone = [&](uint32_t enableAt, uint32_t tableAt,
                             const std::optional<std::array<uint8_t, 256>>& table) {
        WriteU32(image, enableAt, table ? 1 : 0);
        for (size_t i = 0; i < 256; ++i) {
            image[tableAt + i] = table ? (*table)[i] : static_cast<uint8_t>(i);
        }
    };
    putTone(kToneEnableA, kToneTableA, d.toneTableA);
    putTone(kToneEnableB, kToneTableB, d.toneTableB);
    WriteU32(image, kBlackFlags, d.blackFlags);
    WriteU32(image, kLinkCount, static_cast<uint32_t>(d.links.size()));
    WriteU32(image, kEngineFlag, d.engineFlag);
    for (size_t c = 0; c < 4; ++c) {
        for (size_t i = 0; i < 256; ++i) {
            // Entry 10 of the third curve, for example, lands at kCurves + 522.
            image[kCurves + 256 * c + i] = d.curves[c][i];
        }
    }
    for (size_t i = 0; i < 256; ++i) {
        WriteU16(image, kBlackTable + 2 * i, d.blackTable[i]);
        WriteU16(image, kInkLimitTable + 2 * i, d.inkLimitTable[i]);
    }

    uint64_t lutAt = tableEnd;
    for (size_t k = 0; k < d.links.size(); ++k) {
        const LinkDescription& link = d.links[k];
        const uint64_t record = kLinkTable + uint64_t{link_offset::kRecordSize} * k;
        WriteU32(image, record + link_offset::kLutSize, static_cast<uint32_t>(link.lut.size()));
        WriteU32(image, record + link_offset::kEntryPrecision,
                 static_cast<uint32_t>(link.entryPrecision));
        WriteU32(image, record + link_offset::kInputChannels,
                 static_cast<uint32_t>(link.inputChannels));
        WriteU32(image, record + link_offset::kOutputChannels,
                 static_cast<uint32_t>(link.outputChannels));
        WriteU32(image, record + link_offset::kGridPoints, static_cast<uint32_t>(link.gridPoints));
        WriteU32(image, record + link_offset::kInputSpace, link.inputSpace);
        WriteU32(image, record + link_offset::kOutputSpace, link.outputSpace);
        // Computed from the same two fields that go into the record, so the stored offsets always
        // agree with them.
        const std::array<int32_t, 15> offsets =
            VertexOffsetsFor(link.gridPoints, link.inputChannels);
        for (size_t v = 0; v < offsets.size(); ++v) {
            WriteU32(image, record + link_offset::kVertexOffsets + 4 * v,
                     static_cast<uint32_t>(offsets[v]));
        }
        WriteU32(image, record + link_offset::kCacheBlockSize,
                 static_cast<uint32_t>(link.cache.size()));
        std::copy(link.lut.begin(), link.lut.end(), image.begin() + static_cast<long>(lutAt));
        lutAt += link.lut.size();
    }
    // Caches begin only after the last grid table. A link without one records size 0 and takes no
    // room.
    uint64_t cacheAt = lutAt;
    for (const LinkDescription& link : d.links) {
        std::copy(link.cache.begin(), link.cache.end(), image.begin() + static_cast<long>(cacheAt));
        cacheAt += link.cache.size();
    }
    return image;
}

// On false the view is left untouched. On true the block offsets may still point past the end of
// the image, so a caller compares them with its size before reading there.
bool ReadImageView(const std::vector<uint8_t>& image, ImageView* view) {
    using namespace image_offset;
    if (image.size() < kLinkTable) {
        return false;
    }
    *view = ImageView{};
    view->totalSize = ReadU32(image, kTotalSize);
    view->chainEnabled = ReadU32(image, kChainEnabled);
    view->blackMode = ReadU32(image, kBlackMode);
    view->toneEnableA = ReadU32(image, kToneEnableA);
    view->toneEnableB = ReadU32(image, kToneEnableB);
    view->blackFlags = ReadU32(image, kBlackFlags);
    view->linkCount = ReadU32(image, kLinkCount);
    view->engineFlag = ReadU32(image, kEngineFlag);
    // The count comes straight from the image; multiplied in 64 bits it cannot wrap and slip past
    // the size test below.
    const uint64_t tableEnd = kLinkTable + uint64_t{link_offset::kRecordSize} * view->linkCount;
    view->scratchOffset = tableEnd;
    if (tableEnd > image.size()) {
        return true;  // the records themselves are missing; the caller reports it
    }
    // The test above has bounded linkCount by the length of the image, which also bounds this
    // allocation.
    view->links.resize(view->linkCount);
    for (uint32_t k = 0; k < view->linkCount; ++k) {
        const uint64_t r = kLinkTable + uint64_t{link_offset::kRecordSize} * k;
        LinkView& link = view->links[k];
        link.lutSize = ReadU32(image, r + link_offset::kLutSize);
        // A stored 0xFFFFFFFF becomes -1 here; negative values are passed on as they are.
        link.entryPrecision =
            static_cast<int32_t>(ReadU32(image, r + link_offset::kEntryPrecision));
        link.inputChannels = static_cast<int32_t>(ReadU32(image, r + link_offset::kInputChannels));
        link.outputChannels =
            static_cast<int32_t>(ReadU32(image, r + link_offset::kOutputChannels));
        link.gridPoints = static_cast<int32_t>(ReadU32(image, r + link_offset::kGridPoints));
        link.inputSpace = ReadU32(image, r + link_offset::kInputSpace);
        link.outputSpace = ReadU32(image, r + link_offset::kOutputSpace);
        for (size_t v = 0; v < 15; ++v) {
            link.vertexOffsets[v] =
                static_cast<int32_t>(ReadU32(image, r + link_offset::kVertexOffsets + 4 * v));
        }
        link.cacheBlockSize = ReadU32(image, r + link_offset::kCacheBlockSize);
    }
    // Positions follow from the sizes alone, so one wrong lutSize shifts every block behind it.
    uint64_t at = tableEnd;
    for (LinkView& link : view->links) {
        link.lutOffset = at;
        at += link.lutSize;
    }
    for (LinkView& link : view->links) {
        link.cacheOffset = at;
        at += link.cacheBlockSize;
    }
    // Replaces the provisional value, the end of the link table, that the early return above
    // leaves.
    view->scratchOffset = at;
    return true;
}

}  // namespace veldrina::tools
