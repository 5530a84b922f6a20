// ICC profiles embedded in image files: PNG (iCCP chunk, zlib-compressed), JPEG (APP2
// "ICC_PROFILE" segments, possibly several), TIFF (tag 34675, either byte order) and BMP with a
// version 5 header (PROFILE_EMBEDDED).
#include <zlib.h>

#include <algorithm>
#include <map>

#include "file_reader.h"
#include "transform_builder.h"

namespace veldrina::tools {
namespace {

// Compared over all eight bytes in both ReadEmbeddedProfile and ExtractEmbeddedProfile, so a file
// cut inside the signature does not count as PNG.
constexpr uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};  // the signature

using Bytes = std::vector<uint8_t>;

// Each byte is widened to uint32_t before its shift, because a plain uint8_t promotes to int and a
// top byte of 0x80 or more shifted by 24 would not fit there. No bounds check: the caller
// guarantees at + 4 <= b.size().
uint32_t Be32(const Bytes& b, size_t at) {
    return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) |
           b[at + 3];
}
uint32_t Le32(const Bytes& b, size_t at) {
    return uint32_t{b[at]} | (uint32_t{b[at + 1]} << 8) | (uint32_t{b[at + 2]} << 16) |
           (uint32_t{b[at + 3]} << 24);
}

// An ICC profile starts with its size; a stream that inflates to more than that, or to more than
// a profile file may hold, is refused as soon as it does.
bool Inflate(const uint8_t* data, size_t size, Bytes* out) {
    // Zeroed fields give zlib its default allocator and no input yet; inflateInit needs both
    // settled before the call.
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
        return false;
    }
    // The cast is there for zlib's next_in, which is a non-const pointer by default; inflate reads
    // the input without changing it.
    stream.next_in = const_cast<Bytef*>(data);
    stream.avail_in = static_cast<uInt>(size);
    uint8_t chunk[16384];
    int status = Z_OK;
    while (status == Z_OK) {
        stream.next_out = chunk;
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END) {
            break;
        }
        // avail_out is what inflate left unused, so the difference is the number of bytes produced
        // in this round. With 384 left of 16384, 16000 bytes are appended.
        out->insert(out->end(), chunk, chunk + (sizeof chunk - stream.avail_out));
        // Until four bytes are out there is no stated size, and the general limit stands alone.
        // Output starting 00 00 02 0C states 524 bytes, so a total of 525 or more ends the loop.
        // The check follows each round, so the buffer overshoots by at most one chunk.
        const uint64_t stated = out->size() >= 4 ? Be32(*out, 0) : kProfileFile.maxBytes;
        if (out->size() > std::min<uint64_t>(stated, kProfileFile.maxBytes)) {
            status = Z_DATA_ERROR;
            break;
        }
        // Free space in the chunk shows that inflate stopped for want of input. If the chunk came
        // out exactly full, there may be pending output, so the loop runs once more.
        if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) {
            status = Z_DATA_ERROR;  // input ended before the stream did
        }
    }
    // Reached from each exit of the loop, so zlib's state is released on failure too. Bytes
    // already appended stay in out; FromPng clears them.
    inflateEnd(&stream);
    return status == Z_STREAM_END;
}

// Walks the chunks from behind the signature, each being a 4-byte length, a 4-byte type, the data
// and a 4-byte CRC, hence the 12 bytes of framing. The CRC is stepped over without being verified.
// The caller has already matched the signature.
bool FromPng(const Bytes& f, Bytes* profile, std::string* error) {
    size_t at = 8;
    while (at + 12 <= f.size()) {
        const uint32_t length = Be32(f, at);
        // Subtracting on the file's side cannot wrap, since the loop condition ensures at + 12 <=
        // f.size(). With at = 8 in a 100-byte file, a length up to 80 is accepted.
        if (length > f.size() - at - 12) {
            break;
        }
        const std::string type(f.begin() + static_cast<long>(at + 4),
                               f.begin() + static_cast<long>(at + 8));
        const size_t data = at + 8;
        if (type == "iCCP") {
            // Profile name, a 0 byte, compression method 0, then the zlib stream.
            size_t p = data;
            while (p < data + length && f[p] != 0) {
                ++p;
            }
            // Also catches a name without its 0 byte: p then equals data + length, and the first
            // test keeps f[p + 1] from being read outside the chunk.
            if (p + 2 > data + length || f[p + 1] != 0) {
                *error = "the PNG iCCP chunk is malformed";
                return false;
            }
            if (!Inflate(f.data() + p + 2, data + length - (p + 2), profile)) {
                profile->clear();
                *error = "the PNG iCCP chunk does not decompress";
                return false;
            }
            return true;
        }
        if (type == "IDAT" || type == "IEND") {
            break;  // iCCP must come before the image data
        }
        at += 12 + length;
    }
    *error = "the PNG file has no embedded profile";
    return false;
}

// Collects the numbered parts first and joins them once the set proves complete, so profile is
// untouched on failure.
bool FromJpeg(const Bytes& f, Bytes* profile, std::string* error) {
    static const char kTag[] = "ICC_PROFILE";  // 12 bytes with its 0
    std::map<int, Bytes> parts;
    int count = 0;
    size_t at = 2;
    while (at + 4 <= f.size() && f[at] == 0xFF) {
        const uint8_t marker = f[at + 1];
        if (marker == 0xD9 || marker == 0xDA) {
            break;  // end of image, start of scan: no more metadata segments
        }
        // The length counts its own two bytes but not the marker's two. A segment at 2 with length
        // 16 therefore has 14 bytes of payload from 6, and the next one starts at 20.
        const size_t length = (size_t{f[at + 2]} << 8) | f[at + 3];
        if (length < 2 || at + 2 + length > f.size()) {
            break;
        }
        const size_t data = at + 4;
        const size_t size = length - 2;
        // The 12-byte tag, the sequence number and the part count take 14 bytes, so a larger size
        // means at least one byte of profile.
        if (marker == 0xE2 && size > 14 &&
            std::equal(kTag, kTag + 12, f.begin() + static_cast<long>(data))) {
            const int sequence = f[data + 12];
            count = f[data + 13];
            // A repeated sequence number replaces the earlier part, and the count checked below is
            // the one from the last matching segment.
            parts[sequence].assign(f.begin() + static_cast<long>(data + 14),
                                   f.begin() + static_cast<long>(data + size));
        }
        at += 2 + length;
    }
    if (parts.empty()) {
        *error = "the JPEG file has no embedded profile";
        return false;
    }
    // Keys are distinct and sorted, so as many parts as the count, starting at 1 and ending at the
    // count, leave no gap. For a count of 3, parts {1, 3} fail on the number and {1, 2, 4} on the
    // last key.
    if (static_cast<int>(parts.size()) != count || parts.begin()->first != 1 ||
        parts.rbegin()->first != count) {
        *error = "the JPEG file's profile segments are incomplete";
        return false;
    }
    // The map iterates in ascending sequence, so parts stored out of order in the file are still
    // joined correctly.
    for (const auto& part : parts) {
        profile->insert(profile->end(), part.second.begin(), part.second.end());
    }
    return true;
}

// Searches the first directory and does not follow the link to further ones. Needs at least 8
// bytes, which the caller checks, because the byte order and the directory's offset are read
// without a test here.
bool FromTiff(const Bytes& f, Bytes* profile, std::string* error) {
    const bool little = f[0] == 'I';
    const auto u16 = [&](size_t at) {
        return little ? uint32_t(f[at] | (f[at + 1] << 8)) : uint32_t((f[at] << 8) | f[at + 1]);
    };
    const auto u32 = [&](size_t at) { return little ? Le32(f, at) : Be32(f, at); };
    const size_t ifd = u32(4);
    if (ifd + 2 > f.size()) {
        *error = "the TIFF file's first directory lies beyond the file";
        return false;
    }
    const size_t entries = u16(ifd);
    // The entry count comes from the file, so the second condition ends the search at the last
    // 12-byte entry that lies wholly inside it. With the directory at 8, entry 0 spans bytes 10 to
    // 21.
    for (size_t i = 0; i < entries && ifd + 2 + 12 * (i + 1) <= f.size(); ++i) {
        const size_t entry = ifd + 2 + 12 * i;
        constexpr uint32_t kIccTag = 34675;
        if (u16(entry) != kIccTag) {
            continue;
        }
        const size_t size = u32(entry + 4);  // UNDEFINED bytes: the count is the size
        // TIFF stores a value of up to four bytes in the entry itself; a longer one is replaced
        // there by its offset in the file.
        const size_t offset = size <= 4 ? entry + 8 : u32(entry + 8);
        if (offset > f.size() || size > f.size() - offset) {
            *error = "the TIFF file's profile lies beyond the file";
            return false;
        }
        if (size == 0) {
            *error = "the TIFF file's embedded profile is empty";
            return false;
        }
        profile->assign(f.begin() + static_cast<long>(offset),
                        f.begin() + static_cast<long>(offset + size));
        return true;
    }
    *error = "the TIFF file has no embedded profile";
    return false;
}

bool FromBmp(const Bytes& f, Bytes* profile, std::string* error) {
    constexpr size_t kHeader = 14;  // the file header before the info header
    constexpr uint32_t kV5HeaderSize = 124;
    // Read as a little-endian number, so the file holds the bytes in the order D, E, B, M.
    constexpr uint32_t kProfileEmbedded = 0x4D424544;  // 'MBED'
    // The size test comes first because it covers the fixed reads below: 14 + 124 = 138 bytes,
    // while the last field used ends at byte 133.
    if (f.size() < kHeader + kV5HeaderSize || Le32(f, kHeader) < kV5HeaderSize ||
        Le32(f, kHeader + 56) != kProfileEmbedded) {
        *error = "the BMP file has no embedded profile";
        return false;
    }
    // Offsets of the profile are counted from the start of the info header.
    const size_t offset = kHeader + size_t{Le32(f, kHeader + 112)};
    const size_t size = Le32(f, kHeader + 116);
    if (offset > f.size() || size > f.size() - offset || size == 0) {
        *error = "the BMP file's profile lies beyond the file";
        return false;
    }
    profile->assign(f.begin() + static_cast<long>(offset),
                    f.begin() + static_cast<long>(offset + size));
    return true;
}

// The PNG's signature and its iCCP chunk, if one comes before the image data.
Bytes PngHead(FilePieces& file, Bytes head) {
    // Read adds to what the buffer holds, so the chunk's length and type stay in front of its data
    // and FromPng can parse the copied chunk unchanged.
    Bytes chunk;
    while (file.Read(8, &chunk)) {
        const uint32_t length = Be32(chunk, 0);
        const std::string type(chunk.begin() + 4, chunk.end());
        if (type == "IDAT" || type == "IEND" || length > 0x7FFFFFFFu)
            break;
        if (type == "iCCP") {
            // The extra 4 bytes are the CRC, which FromPng counts in its framing. A chunk over the
            // limit is left out, and the file is then reported as having no embedded profile.
            if (length <= kProfileFile.maxBytes && file.Read(uint64_t{length} + 4, &chunk))
                head.insert(head.end(), chunk.begin(), chunk.end());
            break;
        }
        if (!file.Skip(uint64_t{length} + 4))
            break;
        chunk.clear();
    }
    return head;
}

// The JPEG's start marker and its ICC_PROFILE segments before the first scan: at most 255
// (a profile's parts are numbered in a byte) of at most 64 KB each.
Bytes JpegHead(FilePieces& file, Bytes head) {
    static const char kTag[] = "ICC_PROFILE";
    Bytes segment;
    for (int kept = 0; kept < 255 && file.Read(4, &segment);) {
        const uint8_t marker = segment[1];
        const size_t length = (size_t{segment[2]} << 8) | segment[3];
        if (segment[0] != 0xFF || marker == 0xD9 || marker == 0xDA || length < 2)
            break;
        if (marker == 0xE2) {
            // Four bytes are already read and two of them belong to the length, so length - 2
            // remain. They land behind the marker and length, which puts the tag at index 4 and
            // keeps the segment whole for FromJpeg.
            if (!file.Read(length - 2, &segment))
                break;
            if (segment.size() >= 4 + 12 && std::equal(kTag, kTag + 12, segment.begin() + 4)) {
                head.insert(head.end(), segment.begin(), segment.end());
                ++kept;
            }
        } else if (!file.Skip(length - 2)) {
            break;
        }
        segment.clear();
    }
    return head;
}

}  // namespace

// Reads PNG and JPEG files piece by piece and hands a shortened copy, without image data, to
// ExtractEmbeddedProfile, so the parsing rules stay in one place.
bool ReadEmbeddedProfile(const std::string& path, std::vector<uint8_t>* profile,
                         std::string* error) {
    profile->clear();
    FilePieces file;
    std::string message;
    if (!file.Open(path, &message)) {
        if (error != nullptr)
            *error = message;
        return false;
    }
    Bytes start;
    if (file.Read(2, &start) && start[0] == 0xFF && start[1] == 0xD8)
        return ExtractEmbeddedProfile(JpegHead(file, start), profile, error);
    // start already holds the first two bytes, so these six complete the eight-byte signature.
    if (file.Read(6, &start) && std::equal(kPng, kPng + 8, start.begin()))
        return ExtractEmbeddedProfile(PngHead(file, start), profile, error);
    // TIFF and BMP files say where their profile lies only in their headers' offsets.
    Bytes whole;
    if (!ReadFileBytes(path, kImageFile, &whole, error))
        return false;
    return ExtractEmbeddedProfile(whole, profile, error);
}

// Picks the parser by the leading bytes, not by a file name. The size tests are also
// preconditions: FromPng starts at byte 8, and FromTiff reads bytes 4 to 7 unchecked.
bool ExtractEmbeddedProfile(const std::vector<uint8_t>& file, std::vector<uint8_t>* profile,
                            std::string* error) {
    std::string message;
    profile->clear();
    bool ok = false;
    if (file.size() >= 8 && std::equal(kPng, kPng + 8, file.begin())) {
        ok = FromPng(file, profile, &message);
    } else if (file.size() >= 4 && file[0] == 0xFF && file[1] == 0xD8) {
        ok = FromJpeg(file, profile, &message);
    } else if (file.size() >= 8 &&
               ((file[0] == 'I' && file[1] == 'I' && file[2] == 42 && file[3] == 0) ||
                (file[0] == 'M' && file[1] == 'M' && file[2] == 0 && file[3] == 42))) {
        ok = FromTiff(file, profile, &message);
    } else if (file.size() >= 2 && file[0] == 'B' && file[1] == 'M') {
        ok = FromBmp(file, profile, &message);
    } else {
        message = "not a PNG, JPEG, TIFF or BMP file";
    }
    if (!ok) {
        // A failed call leaves the profile empty, whatever a parser had put there; error may be
        // null.
        profile->clear();
        if (error != nullptr) {
            *error = message;
        }
    }
    return ok;
}

}  // namespace veldrina::tools
