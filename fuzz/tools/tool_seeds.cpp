// Seeds of the tool reader targets, made with the tools' own writers: drawn and raw transform
// files for fuzz_inspect, matrix sets in binary and plain PGM for fuzz_screens, and small PNG and
// JPEG files for fuzz_image.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>

#include "fuzz_input.h"
#include "image_io.h"
#include "manifest_input.h"
#include "seeds.h"
#include "veldrina/transform_image.h"

namespace vfuzz {
namespace {

using Bytes = std::vector<uint8_t>;

// fuzz_inspect: mode 2 and up draws an image (shape, link count, then its content), mode 1 takes
// the input as an image's header, mode 0 as the whole file.
std::vector<Bytes> InspectSeeds() {
    std::vector<Bytes> seeds;
    uint32_t index = 0;
    for (uint32_t shape : {3u, 1u, 0u}) {
        for (uint32_t links = 0; links <= 4; ++links, ++index) {
            Output out;
            // These choices must be written in the order DrawFile and then DrawImage draw them,
            // with the same ranges; a draw added or moved there shifts everything after it unless
            // this list follows.
            out.Below(8, 2);
            out.Below(16, shape);
            // A chain without links ends its prefix at this flag. Otherwise the count is stored
            // less one to fit a range of four: links 3 writes false, then 2.
            out.OneIn(8, links == 0);
            if (links != 0) {
                out.Below(4, links - 1);
            }
            out.Noise(index, 384);
            seeds.push_back(out.bytes);
        }
    }
    // Both modes carry the same header. Mode 0 gives a file of exactly these bytes, while RawImage
    // pads them with zeros and sets totalSize itself.
    for (uint32_t mode : {0u, 1u}) {
        Output out;
        out.Below(8, mode);
        Bytes header(VELDRINA_IMAGE_LINK_TABLE + VELDRINA_LINK_RECORD_SIZE, 0);
        const auto put = [&](size_t at, uint32_t v) {
            // Fields are stored low byte first, the order in which the harness reads totalSize
            // back.
            for (size_t i = 0; i < 4; ++i) {
                header[at + i] = static_cast<uint8_t>(v >> (8 * i));
            }
        };
        put(VELDRINA_IMAGE_TOTAL_SIZE, static_cast<uint32_t>(header.size()));
        put(VELDRINA_IMAGE_CHAIN_ENABLED, 1);
        put(VELDRINA_IMAGE_LINK_COUNT, 1);
        const size_t link = VELDRINA_IMAGE_LINK_TABLE;
        // The size agrees with the grid and channel fields below: 17 points on 3 inputs make 4913
        // nodes, times 4 outputs is 19652. The table itself is not appended; the header ends after
        // this one link record.
        put(link + VELDRINA_LINK_LUT_SIZE, 17 * 17 * 17 * 4);
        put(link + VELDRINA_LINK_ENTRY_PRECISION, 1);
        put(link + VELDRINA_LINK_INPUT_CHANNELS, 3);
        put(link + VELDRINA_LINK_OUTPUT_CHANNELS, 4);
        put(link + VELDRINA_LINK_GRID_POINTS, 17);
        put(link + VELDRINA_LINK_INPUT_SPACE, VELDRINA_SPACE_RGB);
        put(link + VELDRINA_LINK_OUTPUT_SPACE, VELDRINA_SPACE_CMYK);
        out.Bytes(header.data(), header.size());
        seeds.push_back(out.bytes);
    }
    return seeds;
}

// Separators go between parts only, never after the last. With fewer than five parts, fuzz_screens
// runs out of input and writes the remaining files empty.
Bytes Join(const std::vector<std::string>& parts) {
    Bytes joined;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i != 0) {
            joined.insert(joined.end(), kPartSeparator.begin(), kPartSeparator.end());
        }
        joined.insert(joined.end(), parts[i].begin(), parts[i].end());
    }
    return joined;
}

std::vector<Bytes> ScreensSeeds() {
    const std::string manifest =
        R"({"kind": "seed", "polarity": 1, "planes": [)"
        R"({"colorant": "C", "file": "c.pgm", "xStart": 1, "yStart": 0}, {"file": "m.pgm"},)"
        R"( {"file": "y.pgm", "yStart": 1}, {"colorant": "K", "file": "k.pgm"}]})";
    // The eight samples fill 4 x 2 cells. They are appended as a C string, so a zero sample would
    // cut the file short there.
    const std::string binary = std::string("P5\n4 2\n255\n") + "\x10\x80\xF0\x40\x20\x60\xA0\xE0";
    const std::string plain = "P2\n# a comment\n2 2\n255\n0 64\n128 255\n";
    // Parts follow the order of kNames in fuzz_screens. The manifest's origins stay inside their
    // matrices: yStart 1 falls in a matrix of height 2. The second set names c.pgm for all four
    // planes, so it needs just two parts.
    return {Join({manifest, binary, plain, binary, plain}),
            Join({R"({"polarity": 0, "planes": [{"file": "c.pgm"}, {"file": "c.pgm"},)"
                  R"( {"file": "c.pgm"}, {"file": "c.pgm"}]})",
                  "P2 1 1 255 7"})};
}

Bytes ReadBack(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<Bytes> ImageSeeds() {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("veldrina-tool-seeds-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    veldrina::cli::RgbImage image{5, 3, {}};
    // 45 samples, wrapping at 256: i = 7 gives 259, stored as 3. No value repeats, since 37 is
    // odd.
    for (uint32_t i = 0; i < 5 * 3 * 3; ++i) {
        image.pixels.push_back(static_cast<uint8_t>(i * 37));
    }
    std::vector<Bytes> seeds;
    veldrina::cli::WriteRgbPng(dir / "rgb.png", image);
    seeds.push_back(ReadBack(dir / "rgb.png"));
    // One byte holds a row of 5 pixels in its high bits, 10100, 01010 and 11111; the low three
    // bits stay zero.
    const uint8_t bits[3] = {0xA0, 0x50, 0xF8};
    veldrina::cli::WriteBitPng(dir / "bits.png", 5, 3, bits, 1, {255, 255, 255}, {0, 0, 0});
    seeds.push_back(ReadBack(dir / "bits.png"));
    for (const auto& [quality, name] : {std::pair{90, "q90.jpg"}, std::pair{30, "q30.jpg"}}) {
        const auto path = dir / name;
        veldrina::cli::WriteJpeg(path, image, quality);
        seeds.push_back(ReadBack(path));
    }
    // The seeds are already in memory, so the files can go.
    std::filesystem::remove_all(dir);
    return seeds;
}

}  // namespace

// Has the same signature as the MakeSeeds in fuzz/seeds.cpp, so a program links one or the other.
std::vector<std::vector<uint8_t>> MakeSeeds(std::string_view target) {
    if (target == "fuzz_inspect") {
        return InspectSeeds();
    }
    if (target == "fuzz_screens") {
        return ScreensSeeds();
    }
    if (target == "fuzz_image") {
        return ImageSeeds();
    }
    // An unknown target gets no seeds, and a replay then covers just its kept inputs.
    return {};
}

}  // namespace vfuzz
