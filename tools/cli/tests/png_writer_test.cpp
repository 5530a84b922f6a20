// The preview's PNG: rows deflated in pieces apart, in any order, join in row order into one
// zlib stream, with its check over all the rows, that libpng reads back as the image.
#include <zlib.h>

#include <stdexcept>

#include "cli_support.h"
#include "png_writer.h"

namespace veldrina::cli::test {
namespace {

// The rows as an unfiltered PNG holds them: filter byte 0, then the row.
std::vector<uint8_t> Unfiltered(const RgbImage& image) {
    std::vector<uint8_t> rows;
    for (uint32_t y = 0; y < image.height; ++y) {
        rows.push_back(0);
        rows.insert(rows.end(), image.At(0, y), image.At(0, y) + size_t{image.width} * 3);
    }
    return rows;
}

// Pieces of these many rows, deflated last first.
void WriteInPieces(const std::filesystem::path& path, const RgbImage& image,
                   const std::vector<uint32_t>& pieceRows) {
    const RowDeflater deflater(kFastPngLevel);
    std::vector<DeflatedRows> pieces(pieceRows.size());
    uint32_t y = image.height;
    for (size_t k = pieceRows.size(); k-- > 0;) {
        y -= pieceRows[k];
        pieces[k] =
            deflater.Deflate(image.At(0, y), size_t{image.width} * 3, size_t{image.width} * 3,
                             pieceRows[k], k + 1 == pieceRows.size());
    }
    ASSERT_EQ(y, 0u);
    DeflatedPngWriter png(path, image.width, image.height);
    for (const DeflatedRows& piece : pieces)
        png.Append(piece);
    png.Finish();
}

TEST_F(CliTest, RowsDeflatedInPiecesAreOnePng) {
    const RgbImage image = MakeTestImage(37, 23, 4);
    const std::vector<std::vector<uint32_t>> splits = {
        {23}, std::vector<uint32_t>(23, 1), {5, 1, 16, 1}};
    for (const std::vector<uint32_t>& split : splits) {
        const auto path = dir_ / "pieces.png";
        WriteInPieces(path, image, split);
        EXPECT_EQ(ReadImage(path).pixels, image.pixels) << split.size() << " pieces";
        // The chunks' IDAT data is one zlib stream: inflated, with its Adler-32 checked, it is
        // the rows.
        std::vector<uint8_t> stream;
        size_t idats = 0;
        for (const PngChunk& chunk : ReadPngChunks(path)) {
            if (chunk.type == "IDAT") {
                stream.insert(stream.end(), chunk.data.begin(), chunk.data.end());
                ++idats;
            }
        }
        EXPECT_EQ(idats, split.size());
        const std::vector<uint8_t> expected = Unfiltered(image);
        std::vector<uint8_t> rows(expected.size() + 1);
        uLongf size = rows.size();
        ASSERT_EQ(uncompress(rows.data(), &size, stream.data(), stream.size()), Z_OK);
        rows.resize(size);
        EXPECT_TRUE(rows == expected) << split.size() << " pieces";
    }
}

TEST_F(CliTest, DeflatedPngRefusesPiecesThatDoNotMakeItsRows) {
    const RgbImage image = MakeTestImage(5, 4, 2);
    const RowDeflater deflater(kFastPngLevel);
    auto piece = [&](uint32_t rows, bool last, uint32_t width = 5) {
        return deflater.Deflate(image.pixels.data(), size_t{width} * 3, size_t{width} * 3, rows,
                                last);
    };
    struct Case {
        const char* what;
        std::vector<DeflatedRows> pieces;
    };
    const Case refusedOnAppend[] = {
        {"the stream ends before the last row", {piece(2, true)}},
        {"the last rows do not end the stream", {piece(4, false)}},
        {"more rows than the height", {piece(3, false), piece(2, true)}},
        {"rows of another width", {piece(4, true, 4)}},
        {"a piece after the last", {piece(4, true), piece(1, true)}},
    };
    for (const Case& c : refusedOnAppend) {
        DeflatedPngWriter png(dir_ / "bad.png", 5, 4);
        for (size_t k = 0; k + 1 < c.pieces.size(); ++k)
            png.Append(c.pieces[k]);
        EXPECT_THROW(png.Append(c.pieces.back()), std::runtime_error) << c.what;
    }
    DeflatedPngWriter png(dir_ / "short.png", 5, 4);
    png.Append(piece(3, false));
    EXPECT_THROW(png.Finish(), std::runtime_error) << "rows missing";
}

}  // namespace
}  // namespace veldrina::cli::test
