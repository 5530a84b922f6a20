// Profiles found inside image files, and built into transforms.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <unistd.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>

#include "transform_builder.h"

namespace veldrina::tools {
namespace {

using Bytes = std::vector<uint8_t>;

// Asks Little CMS to save twice: with a null buffer it only reports the size, and the second call
// fills a buffer of exactly that size. The other helpers wrap these bytes, and the tests expect
// them back unchanged.
Bytes SrgbProfile() {
    cmsHPROFILE p = cmsCreate_sRGBProfile();
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(p, nullptr, &size);
    Bytes bytes(size);
    cmsSaveProfileToMem(p, bytes.data(), &size);
    cmsCloseProfile(p);
    return bytes;
}

// Most significant byte first. The counter is signed because it ends the loop by going from 0 to
// -8.
void Be32(Bytes& b, uint32_t v) {
    for (int s = 24; s >= 0; s -= 8)
        b.push_back(uint8_t(v >> s));
}
void Le32(Bytes& b, uint32_t v) {
    for (int s = 0; s < 32; s += 8)
        b.push_back(uint8_t(v >> s));
}
void Le16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void Be16(Bytes& b, uint32_t v) {
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}

// The length field counts the data alone, not the type or the CRC, so a chunk takes 12 bytes more
// than its data.
void PngChunk(Bytes& png, const char* type, const Bytes& data) {
    Be32(png, uint32_t(data.size()));
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    Be32(png, 0);  // the CRC is not checked
}

// A null profile leaves out the iCCP chunk altogether. The header and image data are zeros, so
// only the chunk structure is meaningful.
Bytes Png(const Bytes* profile) {
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PngChunk(png, "IHDR", Bytes(13, 0));
    if (profile != nullptr) {
        // compressBound gives the worst case; compress then lowers size to the bytes really
        // written, and only those go into the chunk.
        uLongf size = compressBound(profile->size());
        Bytes packed(size);
        compress(packed.data(), &size, profile->data(), profile->size());
        // An iCCP chunk starts with the profile's name, its terminating zero and the compression
        // method (0, deflate), so the zlib stream begins at byte 6 of the data.
        Bytes data = {'s', 'R', 'G', 'B', 0, 0};
        data.insert(data.end(), packed.begin(), packed.begin() + long(size));
        PngChunk(png, "iCCP", data);
    }
    PngChunk(png, "IDAT", Bytes(4, 0));
    PngChunk(png, "IEND", {});
    return png;
}

// The profile in two APP2 segments, the second first: they join by sequence number.
Bytes Jpeg(const Bytes& profile, bool dropOne) {
    Bytes jpeg = {0xFF, 0xD8};
    const size_t half = profile.size() / 2;
    for (int seq : {2, 1}) {
        if (dropOne && seq == 1)
            continue;
        // Sequence 1 takes the first half and sequence 2 the rest, including the odd byte of an
        // odd size.
        const Bytes part(profile.begin() + (seq == 1 ? 0 : long(half)),
                         seq == 1 ? profile.begin() + long(half) : profile.end());
        jpeg.push_back(0xFF);
        jpeg.push_back(0xE2);
        // The length counts its own 2 bytes and the 14 of tag, sequence number and segment count,
        // but not the marker. It has 16 bits, so a part may hold at most 65519 bytes.
        Be16(jpeg, uint32_t(2 + 14 + part.size()));
        const char tag[] = "ICC_PROFILE";
        // Twelve bytes: the 11 characters and the terminating zero, which belongs to the tag.
        jpeg.insert(jpeg.end(), tag, tag + 12);
        jpeg.push_back(uint8_t(seq));
        // The count stays 2 when a segment is dropped, which is what shows that one is missing.
        jpeg.push_back(2);
        jpeg.insert(jpeg.end(), part.begin(), part.end());
    }
    jpeg.insert(jpeg.end(), {0xFF, 0xDA, 0x00, 0x02, 0xFF, 0xD9});
    return jpeg;
}

// Both byte orders share one layout, and the two lambdas pick the order for every field after the
// mark.
Bytes Tiff(const Bytes& profile, bool little) {
    Bytes t;
    const auto u16 = [&](uint32_t v) { little ? Le16(t, v) : Be16(t, v); };
    const auto u32 = [&](uint32_t v) { little ? Le32(t, v) : Be32(t, v); };
    t.push_back(little ? 'I' : 'M');
    t.push_back(little ? 'I' : 'M');
    u16(42);
    u32(8);
    u16(2);  // two entries: width, then the profile
    u16(256);
    u16(3);
    u32(1);
    u32(1);
    // Tag 34675 holds the ICC profile as type 7 (undefined bytes), so the count is its size in
    // bytes.
    u16(34675);
    u16(7);
    u32(uint32_t(profile.size()));
    // The profile starts at byte 38, after the header (8), the entry count (2), two entries of 12
    // and the next-directory offset (4).
    u32(8 + 2 + 24 + 4);
    u32(0);
    t.insert(t.end(), profile.begin(), profile.end());
    return t;
}

Bytes BmpV5(const Bytes& profile) {
    Bytes b = {'B', 'M'};
    Le32(b, 0);
    Le32(b, 0);
    Le32(b, 0);  // file size, reserved, pixel offset: not read
    Bytes header(124, 0);
    header[0] = 124;
    const uint32_t embedded = 0x4D424544;
    for (int i = 0; i < 4; ++i)
        header[56 + size_t(i)] = uint8_t(embedded >> (8 * i));
    // The profile's offset counts from the start of this 124-byte header, not of the file: 124
    // means directly after it, at byte 138 of the file.
    for (int i = 0; i < 4; ++i)
        header[112 + size_t(i)] = uint8_t(124 >> (8 * i));
    for (int i = 0; i < 4; ++i)
        header[116 + size_t(i)] = uint8_t(profile.size() >> (8 * i));
    b.insert(b.end(), header.begin(), header.end());
    b.insert(b.end(), profile.begin(), profile.end());
    return b;
}

TEST(ExtractEmbeddedProfile, FindsTheProfileInEachFormat) {
    const Bytes profile = SrgbProfile();
    // Rules out an empty or stunted profile, with which the comparisons below would prove little.
    ASSERT_GT(profile.size(), 100u);
    const std::pair<const char*, Bytes> files[] = {
        {"PNG", Png(&profile)},           {"JPEG", Jpeg(profile, false)},
        {"TIFF II", Tiff(profile, true)}, {"TIFF MM", Tiff(profile, false)},
        {"BMP v5", BmpV5(profile)},
    };
    for (const auto& [name, file] : files) {
        Bytes found;
        std::string error;
        EXPECT_TRUE(ExtractEmbeddedProfile(file, &found, &error)) << name << ": " << error;
        EXPECT_EQ(found, profile) << name;
    }
    // The extracted profile serves as a source.
    BuildOptions options;
    ASSERT_TRUE(ExtractEmbeddedProfile(Png(&profile), &options.sourceProfile, nullptr));
    Bytes image;
    std::string error;
    EXPECT_TRUE(BuildTransformImage(options, &image, &error)) << error;
}

TEST(ExtractEmbeddedProfile, SaysWhenThereIsNone) {
    const Bytes profile = SrgbProfile();
    Bytes cut = Png(&profile);
    // The signature takes 8 bytes, IHDR 25, and the length and type of iCCP 8, so its data starts
    // at 41 and the zlib stream at 47. Byte 48 is the second of the stream's two header bytes.
    cut[8 + 25 + 8 + 7] ^= 0xFF;  // inside the compressed stream
    const std::pair<Bytes, const char*> cases[] = {
        {Png(nullptr), "no embedded profile"},
        {Jpeg(profile, true), "incomplete"},
        {cut, "does not decompress"},
        {Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0}, "not a PNG"},
        {Tiff({}, false), "is empty"},
    };
    for (const auto& [file, message] : cases) {
        // Starts non-empty, so the check below shows that a failed call clears the output.
        Bytes found = {1};
        std::string error;
        EXPECT_FALSE(ExtractEmbeddedProfile(file, &found, &error)) << message;
        EXPECT_TRUE(found.empty());
        EXPECT_NE(error.find(message), std::string::npos) << error;
    }
}

TEST(ExtractEmbeddedProfile, RefusesAStreamThatInflatesPastItsStatedSize) {
    // 4 MB of zeros state a size of 0: refused after the first piece, not inflated whole.
    const Bytes zeros(size_t{4} << 20, 0);
    Bytes found;
    std::string error;
    // The zeros compress to a few kilobytes, so the file itself is small and only its inflated
    // size is large.
    EXPECT_FALSE(ExtractEmbeddedProfile(Png(&zeros), &found, &error));
    EXPECT_NE(error.find("does not decompress"), std::string::npos) << error;
}

// Files on disk: the image data after the profile is skipped, not read, so a profile is found
// in a file larger than any file read whole may be (2 GiB); such a tail costs no disk space.
TEST(ReadEmbeddedProfile, ReadsOnlyWhatComesBeforeTheImageData) {
    const Bytes profile = SrgbProfile();
    // The process number keeps test runs going on at the same time out of each other's files.
    const std::filesystem::path dir =
        std::filesystem::path(::testing::TempDir()) / ("embedded-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::pair<const char*, Bytes> files[] = {
        {"with.png", Png(&profile)},
        {"with.jpg", Jpeg(profile, false)},
        {"without.png", Png(nullptr)},
        {"incomplete.jpg", Jpeg(profile, true)},
    };
    for (const auto& [name, bytes] : files) {
        const std::filesystem::path path = dir / name;
        // The temporary stream is closed at the end of this statement, so the bytes are on file
        // before resize_file extends it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        std::filesystem::resize_file(path, uint64_t{3} << 30);
        Bytes found;
        std::string error;
        // The dot matters: "without.png" also begins with "with", but not with "with.".
        const bool with = std::string(name).rfind("with.", 0) == 0;
        EXPECT_EQ(ReadEmbeddedProfile(path.string(), &found, &error), with)
            << name << ": " << error;
        EXPECT_EQ(found, with ? profile : Bytes{}) << name;
        if (!with) {
            EXPECT_NE(error.find("profile"), std::string::npos) << error;
        }
    }
    // A directory must be turned down for what it is, not reported as a file lacking a profile.
    Bytes found;
    std::string error;
    EXPECT_FALSE(ReadEmbeddedProfile(dir.string(), &found, &error));
    EXPECT_NE(error.find("not a regular file"), std::string::npos) << error;
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace veldrina::tools
