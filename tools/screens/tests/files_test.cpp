// PGM and manifest files: round trips, and every fault a user can put into them named clearly.
#include <gtest/gtest.h>

#include <fstream>

#include "threshold_matrix.h"

namespace veldrina::screens {
namespace {

namespace fs = std::filesystem;

// Gives each test a directory of its own under the system's temporary one, so files written by one
// test are not seen by another.
class FilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ =
            fs::temp_directory_path() /
            ("screens_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
             "_" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an earlier run under the same name may have left; a directory that does not
        // exist is no error.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path Write(const std::string& name, const std::string& bytes) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before its path is handed to a reader. An existing file of that name is
        // replaced.
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return dir_ / name;
    }

    // The error message of what `f` throws, or "" when it does not throw.
    template <typename F>
    static std::string ErrorOf(F f) {
        // Exceptions not derived from std::runtime_error pass through to the test, so a fault of
        // the wrong type is not taken for a message.
        try {
            f();
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "";
    }

    fs::path dir_;
};

TEST_F(FilesTest, PgmRoundTripAndPlainFormWithComments) {
    // With 256 cells every threshold from 0 to 255 occurs once, so the round trip carries each
    // byte value, newline and '#' included, through the binary raster.
    const ThresholdMatrix m = MakeBlueNoise(16, 3);
    WritePgm(dir_ / "m.pgm", m);
    const ThresholdMatrix back = ReadPgm(dir_ / "m.pgm");
    EXPECT_EQ(back.width, 16u);
    EXPECT_EQ(back.height, 16u);
    EXPECT_EQ(back.cells, m.cells);

    const ThresholdMatrix plain = ReadPgm(Write("p.pgm",
                                                "P2\n# a comment\n3 2 # here too\n255\n"
                                                "0 10 20\n30 40 255\n"));
    EXPECT_EQ(plain.width, 3u);
    EXPECT_EQ(plain.cells, (std::vector<uint8_t>{0, 10, 20, 30, 40, 255}));
    // A binary raster may start with a byte that looks like white space or '#'.
    const ThresholdMatrix binary = ReadPgm(Write("b.pgm", std::string("P5 2 1 255\n#\n", 13)));
    // The header ends after 11 of the 13 bytes. A reader that skipped all white space and comments
    // there would swallow both samples.
    EXPECT_EQ(binary.cells, (std::vector<uint8_t>{'#', '\n'}));
}

TEST_F(FilesTest, PgmFaultsAreNamed) {
    // Each message is a fragment to be found in the error, not the whole text.
    const struct {
        const char* bytes;
        const char* message;
    } cases[] = {
        {"P6\n1 1\n255\nx", "P5 or P2"},
        {"P5\n4 4\n255\nabc", "truncated"},
        {"P5\n0 4\n255\n", "outside 1..65536"},
        {"P5\n70000 1\n255\n", "outside 1..65536"},
        {"P5\n1 1\n65535\nxx", "maxval is 65535"},
        {"P5\n1 x\n255\n", "expected height"},
        {"P2\n2 1\n255\n3 256\n", "above 255"},
        {"", "P5 or P2"},
        // A 19-byte header that claims 2^32 samples: refused from the file's size, before any
        // room is made for them.
        {"P2\n65536 65536\n255\n", "19 bytes cannot hold 4294967296 samples"},
        {"P5\n65536 65536\n255\n", "truncated (0 of 4294967296 bytes)"},
    };
    for (const auto& c : cases) {
        const fs::path path = Write("bad.pgm", c.bytes);
        // An input that is accepted gives "", in which no fragment is found, so a missing error
        // fails the check too.
        EXPECT_NE(ErrorOf([&] { ReadPgm(path); }).find(c.message), std::string::npos)
            << "for " << c.bytes << ": " << ErrorOf([&] { ReadPgm(path); });
    }
    EXPECT_NE(ErrorOf([&] { ReadPgm(dir_ / "absent.pgm"); }).find("cannot open"),
              std::string::npos);
    // The device opens but never ends, so it has to be refused by its type and not by reading it.
    EXPECT_NE(ErrorOf([&] { ReadPgm("/dev/zero"); }).find("not a regular file"), std::string::npos);
}

TEST_F(FilesTest, SetRoundTripKeepsMatricesOriginsAndPolarity) {
    MatrixSet set = MakeClusterSet();
    // Differs from the default of 1, so a polarity lost on the way would show. The eight origins
    // below differ from one another for the same reason: swapped planes or axes would not compare
    // equal.
    set.polarity = 0;
    set.xStart = {1, 2, 3, 4};
    set.yStart = {5, 6, 7, 8};
    const fs::path manifest = WriteMatrixSet(dir_ / "set", set);
    const MatrixSet back = ReadMatrixSet(manifest);
    EXPECT_EQ(back.kind, "cluster");
    EXPECT_EQ(back.polarity, 0u);
    EXPECT_EQ(back.xStart, set.xStart);
    EXPECT_EQ(back.yStart, set.yStart);
    for (size_t p = 0; p < 4; ++p)
        EXPECT_EQ(back.planes[p].cells, set.planes[p].cells) << p;

    // The library record points into back, which therefore has to stay alive and unchanged while
    // lib is used.
    const ThresholdMatrixSet lib = ToLibrarySet(back);
    EXPECT_EQ(lib.polarity, 0u);
    for (size_t p = 0; p < 4; ++p) {
        EXPECT_EQ(lib.planes[p].width, back.planes[p].width);
        // Rows are stored without padding, so the stride is the width.
        EXPECT_EQ(lib.planes[p].stride, static_cast<int32_t>(back.planes[p].width));
        EXPECT_EQ(lib.planes[p].xStart, set.xStart[p]);
        EXPECT_EQ(lib.planes[p].yStart, set.yStart[p]);
        // Compares addresses, not contents: the cells are not copied.
        EXPECT_EQ(lib.planes[p].base, back.planes[p].cells.data());
    }
}

TEST_F(FilesTest, ManifestFaultsAreNamed) {
    // The matrix is 8 x 8, so an xStart of 8 is the smallest origin that must be refused.
    WritePgm(dir_ / "a.pgm", MakeBayer(8));
    const std::string plane = R"({"file": "a.pgm"})";
    // Holds three planes and a trailing comma. A case appends the last plane, K, to complete the
    // set, or cuts the comma off to get a list of three or to put its own plane in front.
    const std::string four = plane + "," + plane + "," + plane + ",";
    const struct {
        std::string json;
        const char* message;
    } cases[] = {
        {"{", "not valid JSON"},
        {"[]", "not an object"},
        {R"({"planes": [)" + four + plane + "]}", "'polarity' is missing"},
        {R"({"polarity": 2, "planes": [)" + four + plane + "]}", "polarity must be 0"},
        {R"({"polarity": -1, "planes": [)" + four + plane + "]}", "unsigned 32-bit"},
        {R"({"polarity": 1, "planes": [)" + four.substr(0, four.size() - 1) + "]}",
         "array of four"},
        {R"({"polarity": 1, "planes": [)" + four + R"({"file": "absent.pgm"}]})", "cannot open"},
        {R"({"polarity": 1, "planes": [)" + four + R"({"xStart": 1}]})", "needs a 'file'"},
        {R"({"polarity": 1, "planes": [)" + four + R"({"file": "a.pgm", "xStart": 8}]})",
         "matrix K: xStart 8 is not below its width 8"},
        {R"({"polarity": 1, "planes": [)" + four + R"({"file": "a.pgm", "yStart": 9}]})",
         "matrix K: yStart 9"},
        {R"({"polarity": 1, "planes": [{"file": "a.pgm", "colorant": "K"},)" +
             four.substr(0, four.size() - 1) + "]}",
         "order is C, M, Y, K"},
        {R"({"kind": 5, "polarity": 1, "planes": [)" + four + plane + "]}",
         "manifest.json: 'kind' must be a string"},
        {R"({"polarity": 1, "planes": [)" + four + R"({"file": "/dev/zero"}]})",
         "/dev/zero: not a regular file"},
    };
    for (const auto& c : cases) {
        // Every case overwrites the same manifest beside a.pgm, so the relative file name in it
        // resolves.
        const fs::path path = Write("manifest.json", c.json);
        const std::string error = ErrorOf([&] { ReadMatrixSet(path); });
        EXPECT_NE(error.find(c.message), std::string::npos) << c.json << "\n -> " << error;
    }
    // The same file with good values reads.
    const fs::path good =
        Write("manifest.json", R"({"polarity": 1, "planes": [)" + four + plane + "]}");
    // This manifest has no kind, colorant or origins, so those may be left out, and all four
    // planes may name one file. It also shows that the shared parts of the cases above are valid,
    // so their errors come from the value each one changes.
    EXPECT_EQ(ReadMatrixSet(good).planes[3].width, 8u);
}

}  // namespace
}  // namespace veldrina::screens
