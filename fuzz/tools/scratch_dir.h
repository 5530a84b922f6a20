// A directory of this process's own for the files a reader target writes from its input, removed
// when the process ends.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace vfuzz {

inline const std::filesystem::path& ScratchDir() {
    struct Dir {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("veldrina-fuzz-" + std::to_string(getpid()));
        Dir() { std::filesystem::create_directories(path); }
        ~Dir() {
            std::error_code ec;
            std::filesystem::remove_all(path, ec);
        }
    };
    static const Dir dir;
    return dir.path;
}

inline std::filesystem::path WriteScratch(const std::string& name, const uint8_t* data,
                                          size_t size) {
    const std::filesystem::path path = ScratchDir() / name;
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path;
}

}  // namespace vfuzz
