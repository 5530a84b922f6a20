// Reading users' files: regular files only, never more than their kind allows, buffers as large
// as what was read.
#include "file_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace veldrina::tools {
namespace {

namespace fs = std::filesystem;

class FileReader : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("veldrina-reader-" + std::to_string(getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Write(const std::string& name, const std::string& bytes) {
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return (dir_ / name).string();
    }

    fs::path dir_;
};

TEST_F(FileReader, ReadsRegularFilesWhole) {
    std::string content(200000, '\0');
    for (size_t i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>(i * 7 + i / 300);
    for (const std::string& bytes : {std::string(), std::string("x"), content}) {
        const std::string path = Write("f", bytes);
        std::vector<uint8_t> read = {1, 2, 3};
        std::string error;
        ASSERT_TRUE(ReadFileBytes(path, kProfileFile, &read, &error)) << error;
        EXPECT_EQ(std::string(read.begin(), read.end()), bytes);
    }
}

// Each refusal names the path and the reason, leaves the buffer empty, and comes before any
// read: a FIFO without a writer or /dev/zero would otherwise never end.
TEST_F(FileReader, RefusesWhatIsNotARegularFileOrTooLarge) {
    ASSERT_EQ(mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    fs::create_directories(dir_ / "folder");
    const std::string big = Write("big", std::string(1001, 'b'));
    const FileKind small = {"a small file", 1000};
    const struct {
        std::string path;
        FileKind kind;
        std::string message;
    } cases[] = {
        {(dir_ / "fifo").string(), kTransformFile, ": not a regular file (a FIFO)"},
        {(dir_ / "folder").string(), kTransformFile, ": not a regular file (a directory)"},
        {"/dev/zero", kTransformFile, ": not a regular file (a character device)"},
        {(dir_ / "absent").string(), kTransformFile, ": cannot open: No such file or directory"},
        {big, small, ": 1001 bytes, more than a small file can hold (1000)"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> read = {1};
        std::string error;
        EXPECT_FALSE(ReadFileBytes(c.path, c.kind, &read, &error)) << c.path;
        EXPECT_EQ(error, c.path + c.message);
        EXPECT_TRUE(read.empty()) << c.path;
    }
    std::vector<uint8_t> read;
    EXPECT_TRUE(ReadFileBytes(big, {"a file", 1001}, &read, nullptr));
    EXPECT_EQ(read.size(), 1001u);
}

// A file one byte larger than any totalSize (sparse: it takes no room on disk) is refused from
// its size alone.
TEST_F(FileReader, RefusesATransformFileAbove4GiBUnread) {
    const std::string path = (dir_ / "huge.vt").string();
    std::ofstream(path).close();
    fs::resize_file(path, uint64_t{UINT32_MAX} + 1);
    std::vector<uint8_t> read;
    std::string error;
    EXPECT_FALSE(ReadFileBytes(path, kTransformFile, &read, &error));
    EXPECT_EQ(error, path + ": 4294967296 bytes, more than a transform file can hold (4294967295)");
    EXPECT_EQ(read.capacity(), 0u);
}

}  // namespace
}  // namespace veldrina::tools
