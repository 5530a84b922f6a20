// Bad input gets a clear message and a non-zero exit, never a crash.
#include <png.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <zlib.h>

#include <fstream>

#include "cli_support.h"
#include "threshold_matrix.h"
#include "veldrina/transform_image.h"

namespace veldrina::cli::test {
namespace {

namespace fs = std::filesystem;

// Fills each test's directory with good files and with damaged copies made from them, so that a
// case differs from a working input in one known way. The tests then name these files by relative
// path in their command lines.
class Errors : public CliTest {
  protected:
    void SetUp() override {
        // The base class creates dir_, so it has to run before the first file is written.
        CliTest::SetUp();
        WriteRgbPng(dir_ / "good.png", MakeTestImage(20, 10, 1));
        std::vector<uint8_t> png = ReadBytes(dir_ / "good.png");
        // Half the file keeps the PNG signature and header readable and loses the end of the data.
        Write("truncated.png", std::string(png.begin(), png.begin() + long(png.size() / 2)));
        std::string garbled(png.begin(), png.end());
        // The signature (8 bytes) and the IHDR chunk (25) end at byte 33 and the closing IEND
        // chunk takes the last 12, so all three survive. Between them the XOR changes each byte it
        // touches, since the mask is not zero.
        for (size_t i = 40; i < garbled.size() - 12; ++i)
            garbled[i] = char(garbled[i] ^ 0x5A);
        Write("garbled.png", garbled);
        WriteJpeg(dir_ / "good.jpg", MakeTestImage(20, 10, 1), 90);
        std::vector<uint8_t> jpg = ReadBytes(dir_ / "good.jpg");
        // The cut needs a JPEG of at least 200 bytes; a smaller one would put the end iterator
        // outside the vector.
        Write("truncated.jpg", std::string(jpg.begin(), jpg.begin() + 200));
        Write("notes.txt", "not an image at all\n");
        // One pixel wider than the 4800 that the scaling case in the table below quotes as the
        // limit.
        WriteRgbPng(dir_ / "wide.png", MakeTestImage(4801, 1, 1));

        // The sound transform, kept as a.vt; the broken .vt files below are all cut or patched
        // from these bytes.
        std::vector<uint8_t> transform = tools::BuildDefaultTransformImage(tools::Engine::kA, 17);
        std::string error;
        ASSERT_TRUE(tools::WriteTransformFile((dir_ / "a.vt").string(), transform, &error));
        Write("short.vt", std::string(transform.begin(), transform.begin() + 1000));
        // Claims more bytes than the file holds.
        std::string overlong(transform.begin(), transform.end());
        // The size recorded inside the image is left alone, so it now exceeds the file's length by
        // 100 bytes.
        overlong.resize(overlong.size() - 100);
        Write("overlong.vt", overlong);
        Write("bad.icc", std::string(300, 'x'));
        // The library cannot convert through it: 1000 grid points in its first link.
        std::vector<uint8_t> grid1000 = transform;
        // The field is stored low byte first: 1000 is 0x3E8, written as E8 03 00 00.
        for (int i = 0; i < 4; ++i)
            grid1000[VELDRINA_IMAGE_LINK_TABLE + VELDRINA_LINK_GRID_POINTS + size_t(i)] =
                uint8_t(1000 >> (8 * i));
        Write("grid1000.vt", std::string(grid1000.begin(), grid1000.end()));
        // Its chain ends in RGB and nothing makes CMYK of it.
        std::vector<uint8_t> noBlack = transform;
        std::fill_n(noBlack.begin() + VELDRINA_IMAGE_BLACK_MODE, 4, 0);
        // Reads just the low byte of the count, which is enough for a chain of fewer than 256
        // links. The last record starts links - 1 records into the table, so the count must not be
        // 0.
        const uint32_t links = noBlack[VELDRINA_IMAGE_LINK_COUNT];
        const size_t lastLink = VELDRINA_IMAGE_LINK_TABLE + VELDRINA_LINK_RECORD_SIZE * (links - 1);
        for (size_t i = 0; i < 4; ++i)
            noBlack[lastLink + VELDRINA_LINK_OUTPUT_SPACE + i] =
                uint8_t(VELDRINA_SPACE_RGB >> (8 * i));
        Write("noblack.vt", std::string(noBlack.begin(), noBlack.end()));
        // Opening a FIFO for reading blocks until somebody opens it for writing, and nobody does
        // here. A command that opened it plainly before looking at the file type would hang the
        // test instead of failing it.
        ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
        fs::create_directories(dir_ / "folder");

        screens::MatrixSet set = screens::MakeBayerSet(8);
        set.xStart[2] = 8;  // written by hand: the writer refuses it
        fs::create_directories(dir_ / "set");
        // All four files hold the same 8 x 8 plane; the cases that use this directory turn on what
        // the manifests say, not on the cells.
        for (const char* f : {"c.pgm", "m.pgm", "y.pgm", "k.pgm"})
            screens::WritePgm(dir_ / "set" / f, set.planes[0]);
        // Starts run from 0 to 7 in a matrix 8 wide, so 8 is the first value out of range.
        Write("set/manifest.json",
              R"({"polarity": 1, "planes": [{"file": "c.pgm"}, {"file": "m.pgm"},)"
              R"( {"file": "y.pgm", "xStart": 8}, {"file": "k.pgm"}]})");
        // The manifest itself is sound, but one plane names a device that never ends. The file
        // type check has to cover the planes as well as the path given on the command line.
        Write("set/zero.json",
              R"({"polarity": 1, "planes": [{"file": "c.pgm"}, {"file": "/dev/zero"},)"
              R"( {"file": "y.pgm"}, {"file": "k.pgm"}]})");
        // A plane's path counts from the manifest's directory, so ../fifo leads from set back to
        // the FIFO in dir_.
        Write("set/fifo.json",
              R"({"polarity": 1, "planes": [{"file": "../fifo"}, {"file": "m.pgm"},)"
              R"( {"file": "y.pgm"}, {"file": "k.pgm"}]})");
    }

    // The temporary stream closes at the end of the statement, so the bytes are on file before a
    // command started next reads them.
    void Write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
    }
};

// A PNG whose header claims 70000 x 1 pixels; it is refused before anything is decoded.
void WriteHugeHeaderPng(const fs::path& path) {
    FILE* f = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // The writer's own limit has to lie above 70000, or libpng would refuse to write this header.
    png_set_user_limits(png, 100000, 100000);
    png_init_io(png, f);
    png_set_IHDR(png, info, 70000, 1, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // One full row of 8-bit gray completes the picture, so its width is the only thing left to
    // object to.
    std::vector<uint8_t> row(70000, 128);
    png_write_row(png, row.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// Goes through a table of command lines, each run in the same directory, and asks of each the exit
// code 1, the error prefix, its own message and no output left behind.
TEST_F(Errors, BadInputIsNamedAndExitsNonZero) {
    WriteHugeHeaderPng(dir_ / "huge.png");
    const struct {
        const char* args;
        // A part of what stderr must contain, so the text around it may change. Several rows sit
        // right at a limit: 20 x 10 is 200 pixels against 199, 300 x 300 is 90000 against 89999.
        // "0x10" is a width of 0 and a height of 10, not a hex number. --stretch takes source,
        // destination and clip in that order, and the 20000 x 20000 row shows that a small clip
        // does not excuse a huge destination.
        const char* message;
    } cases[] = {
        {"render absent.png", "absent.png: cannot open"},
        {"render notes.txt", "neither a PNG nor a JPEG"},
        {"render truncated.png", "truncated.png: corrupt PNG"},
        {"render garbled.png", "garbled.png: "},
        {"render truncated.jpg", "truncated.jpg: corrupt JPEG"},
        {"render huge.png", "image size 70000 x 1 is outside 1..65535 a side"},
        {"render good.png --max-pixels 199",
         "image size 20 x 10 is 200 pixels, above the limit of 199 pixels (--max-pixels)"},
        {"render good.png --scale 20000x20000",
         "--scale output size 20000 x 20000 is 400000000 pixels, above the limit of 278436976 "
         "pixels (--max-pixels)"},
        {"render good.png --scale 300x300 --max-pixels 89999", "above the limit of 89999"},
        {"render good.png --stretch 0,0,20,10 0,0,20000,20000 0,0,40,20",
         "--stretch surface (to the destination's right and bottom edges) size 20000 x 20000"},
        {"render /dev/zero", "/dev/zero: not a regular file"},
        {"render set", "set: not a regular file"},
        {"render good.png --transform absent.vt", "absent.vt"},
        {"render good.png --transform short.vt",
         "short.vt: not a transform file: 1000 bytes, fewer than the 2636"},
        {"render good.png --transform good.jpg",
         "good.jpg: not a transform file: its first bytes are those of a JPEG image"},
        {"render good.png --transform overlong.vt", "is more than the file's"},
        {"render good.png --transform grid1000.vt",
         "grid1000.vt: the library cannot use this transform (veldrina inspect tells more):\n"
         "  link 0 (first): 1000 grid points; the engines take 17 or 33\n"},
        {"render good.png --transform noblack.vt", "RGB rows cannot become CMYK"},
        {"render good.png --transform /dev/zero",
         "/dev/zero: not a regular file (a character device)"},
        {"render good.png --transform fifo", "fifo: not a regular file (a FIFO)"},
        {"render good.png --transform folder", "folder: not a regular file (a directory)"},
        {"render good.png --profile /dev/zero", "/dev/zero: not a regular file"},
        {"render good.png --screen /dev/zero", "/dev/zero: not a regular file"},
        {"render good.png --screen fifo", "fifo: not a regular file (a FIFO)"},
        {"render good.png --screen set/zero.json", "/dev/zero: not a regular file"},
        {"render good.png --screen set/fifo.json", "fifo: not a regular file (a FIFO)"},
        {"build-transform --profile /dev/zero -o x.vt", "/dev/zero: not a regular file"},
        {"build-transform --source fifo -o x.vt", "fifo: not a regular file (a FIFO)"},
        {"render good.png --transform a.vt --engine b", "no result cache"},
        {"render good.png --profile bad.icc", "bad.icc"},
        {"render good.png --screen set/manifest.json",
         "matrix Y: xStart 8 is not below its width 8"},
        {"render good.png --screen fm", "neither bayer"},
        {"render good.png --scale 0x10", "outside 1..65535"},
        {"render good.png --scale 70000x10", "outside 1..65535"},
        {"render good.png --scale 12", "not WIDTHxHEIGHT"},
        {"render wide.png --scale 100x1", "up to 4800 pixels wide"},
        {"render good.png --scale 40x20 --format nibbles", "nibbles format"},
        {"render good.png --scale 40x20 --stretch 0,0,20,10 0,0,40,20 0,0,40,20",
         "cannot be combined"},
        {"render good.png --stretch 0,0,20 0,0,40,20 0,0,40,20", "not LEFT,TOP,RIGHT,BOTTOM"},
        {"render good.png --stretch 0,0,21,10 0,0,40,20 0,0,40,20", "not inside the image"},
        {"render good.png --stretch 0,0,20,10 40,0,0,20 0,0,40,20", "runs right to left"},
        {"render good.png --stretch 0,0,20,10 0,0,40,20 0,0,41,20", "clip rectangle"},
        {"render good.png --stretch 5,0,5,10 0,0,40,20 0,0,40,20",
         "source rectangle 5,0,5,10 is empty"},
        {"inspect absent.vt", "absent.vt: cannot open"},
        {"inspect /dev/zero", "/dev/zero: not a regular file (a character device)"},
        {"inspect fifo", "fifo: not a regular file (a FIFO)"},
        {"inspect folder", "folder: not a regular file (a directory)"},
        {"inspect short.vt", "short.vt: not a transform file: "},
        {"inspect good.jpg", "good.jpg: not a transform file: its first bytes are those of a JPEG"},
        {"inspect notes.txt", "notes.txt: not a transform file: "},
    };
    for (const auto& c : cases) {
        const CliRun run = Run(c.args);
        // Exactly 1, so neither a crash nor the code 2 that inspect uses for a usable file with
        // problems can pass.
        EXPECT_EQ(run.exitCode, 1) << c.args << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << "\n" << run.err;
        EXPECT_NE(run.err.find("veldrina: error: "), std::string::npos) << c.args;
        // A render that fails while it streams has made its directory, but leaves nothing in it.
        EXPECT_TRUE(!fs::exists(dir_ / "veldrina-out") || fs::is_empty(dir_ / "veldrina-out"))
            << c.args;
        // x.vt is what the build-transform rows would write. The directory is shared, so a file
        // left by one row would fail the later ones too.
        EXPECT_FALSE(fs::exists(dir_ / "x.vt")) << c.args;
    }
}

// inspect reports a damaged transform whole, a fault or problem per line, and its exit code says
// whether the library can use it: 0 yes, 2 yes but with problems, 1 no.
TEST_F(Errors, InspectExitCodeSaysWhetherTheLibraryCanUseTheFile) {
    std::vector<uint8_t> problem = tools::BuildDefaultTransformImage(tools::Engine::kA, 17);
    problem.resize(problem.size() + 3);  // bytes behind totalSize: copied by nobody
    Write("trailing.vt", std::string(problem.begin(), problem.end()));
    const struct {
        const char* file;
        int exitCode;
        // Looked for in stdout, where inspect puts its report even when the verdict is bad; the
        // messages in the table above come from stderr.
        std::vector<const char*> lines;
    } cases[] = {
        {"a.vt", 0, {"verdict: usable\n"}},
        {"trailing.vt", 2, {"  problem: the file holds 3 bytes behind", "verdict: usable, with 1"}},
        {"grid1000.vt", 1, {"  fault: link 0 (first): 1000 grid points", "verdict: the library"}},
        {"overlong.vt", 1, {"  fault: totalSize", "library: not called"}},
    };
    for (const auto& c : cases) {
        const CliRun run = Run(std::string("inspect ") + c.file);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.file << "\n" << run.out << run.err;
        for (const char* line : c.lines)
            EXPECT_NE(run.out.find(line), std::string::npos) << c.file << ": " << line << "\n"
                                                             << run.out;
    }
}

// 300 x 300 is exactly 90000 pixels, so the limit itself is still allowed. Together with the 89999
// row of the error table this pins the boundary from both sides.
TEST_F(Errors, TheLimitIsAnOption) {
    const CliRun run = Run("render good.png --scale 300x300 --max-pixels 90000 --no-preview");
    EXPECT_EQ(run.exitCode, 0) << run.err;
}

// Appends one PNG chunk: length, type, data, checksum, with both numbers high byte first. The
// length counts the data alone, so the 13 bytes of IHDR give 00 00 00 0D and an empty IEND still
// takes 12 bytes.
void WriteChunk(std::string& png, const char* type, const std::string& data) {
    const uint32_t length = uint32_t(data.size());
    for (int shift = 24; shift >= 0; shift -= 8)
        png += char(length >> shift);
    const std::string body = type + data;
    png += body;
    // The checksum covers type and data but not the length. It has to be right, or a reader may
    // reject the chunk as damaged before it weighs the claimed size.
    const uint32_t crc =
        uint32_t(::crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
    for (int shift = 24; shift >= 0; shift -= 8)
        png += char(crc >> shift);
}

// A PNG of a few dozen bytes whose header claims 16384 x 16384 RGB pixels (768 MiB decoded).
std::string PngBomb() {
    std::string png = "\x89PNG\r\n\x1a\n";
    // The explicit 13 is needed because the text holds zero bytes, at which a plain C string would
    // end. 00 00 40 00 is 16384, given for width and height, followed by 8 bits a channel and
    // colour type 2, RGB.
    const std::string ihdr{"\0\0\x40\0\0\0\x40\0\x08\x02\0\0\0", 13};
    WriteChunk(png, "IHDR", ihdr);
    uint8_t zeros[64] = {};
    uint8_t packed[128];
    // Holds the buffer's capacity going in and the packed length coming out; only that many bytes
    // go into the chunk. The stream is valid zlib data, but unpacks to just 64 bytes.
    uLongf size = sizeof packed;
    ::compress(packed, &size, zeros, sizeof zeros);
    WriteChunk(png, "IDAT", std::string(reinterpret_cast<char*>(packed), size));
    WriteChunk(png, "IEND", "");
    return png;
}

// A real JPEG's start-of-frame sizes changed to 16384 x 16384.
std::string JpegBomb(const std::vector<uint8_t>& jpeg) {
    std::string bytes(jpeg.begin(), jpeg.end());
    // FF C0 opens a baseline frame header: two marker bytes, two of length, one of precision, then
    // height at +5 and width at +7, high byte first. 40 00 is 16384. Without such a marker the
    // bytes come back unchanged, which the caller checks for.
    const size_t sof = bytes.find("\xFF\xC0");
    if (sof != std::string::npos) {
        bytes[sof + 5] = '\x40', bytes[sof + 6] = 0;  // height
        bytes[sof + 7] = '\x40', bytes[sof + 8] = 0;  // width
    }
    return bytes;
}

// Headers that claim more than their files hold, and data that stops part way, fail before
// anything the size of the claim is allocated, naming what is wrong; a truncated JPEG is an
// error, not a page of made-up pixels.
TEST_F(Errors, SizeBombsAndTruncatedDataFailAtOnceInBoundedMemory) {
    Write("bomb.png", PngBomb());
    const std::vector<uint8_t> jpeg = ReadBytes(dir_ / "good.jpg");
    Write("bomb.jpg", JpegBomb(jpeg));
    // Guards against a JPEG in which no frame header was found: the file would then be a good
    // picture and the case below would test nothing.
    ASSERT_NE(ReadBytes(dir_ / "bomb.jpg"), jpeg);
    // A larger picture than good.jpg, so that the cut at two thirds falls in the compressed pixels
    // and not in the tables before them.
    WriteJpeg(dir_ / "big.jpg", MakeTestImage(256, 256, 4), 90);
    const std::vector<uint8_t> big = ReadBytes(dir_ / "big.jpg");
    Write("cut.jpg", std::string(big.begin(), big.begin() + long(big.size() * 2 / 3)));
    const struct {
        const char* args;
        const char* message;
    } cases[] = {
        {"render bomb.png",
         "bomb.png: the header claims 16384 x 16384 pixels, 805306368 bytes of pixel data, more "
         "than its "},
        {"render bomb.jpg", "bomb.jpg: the header claims 16384 x 16384 pixels, more than its "},
        {"render cut.jpg", "cut.jpg: corrupt JPEG file: Premature end of JPEG file"},
    };
    for (const auto& c : cases) {
        const CliRun run = Run(c.args);
        EXPECT_EQ(run.exitCode, 1) << c.args << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args << "\n" << run.err;
        // Unlike the table test above, this looks for the two output files by name and does not
        // ask whether the directory is empty.
        EXPECT_FALSE(fs::exists(dir_ / "veldrina-out" / "raster.bin")) << c.args;
        EXPECT_FALSE(fs::exists(dir_ / "veldrina-out" / "preview.png")) << c.args;
    }
    // The largest of the runs above (and of the shell that ran them), far below one decoded
    // 16384 x 16384 page.
    rusage usage{};
    // Reports the peak of the largest child waited for so far, not a sum. It covers the whole test
    // process, so commands run by earlier tests in the same process count as well.
    ASSERT_EQ(getrusage(RUSAGE_CHILDREN, &usage), 0);
    // ru_maxrss is in kilobytes on Linux, so the bound is 200 MiB, against 768 MiB for one decoded
    // RGB page of 16384 x 16384.
    EXPECT_LT(usage.ru_maxrss, 200 * 1024) << "kilobytes";
}

// Covers command lines that are wrong in themselves: no subcommand, an unknown one, unknown option
// values, and two options that exclude each other. The fixture does write a.vt and bad.icc, so a
// missing file cannot be the reason for that failure.
TEST_F(Errors, UsageErrorsExitNonZero) {
    for (const char* args :
         {"", "render --engine c", "render --format rows", "screens --kind fm -o x",
          "render --transform a.vt --profile bad.icc", "frobnicate"}) {
        const CliRun run = Run(args);
        // Any positive code will do here, while Run's -1 for a process that did not exit normally
        // still fails.
        EXPECT_GT(run.exitCode, 0) << args;
        EXPECT_FALSE(run.err.empty()) << args;
    }
}

}  // namespace
}  // namespace veldrina::cli::test
