#include "scratch_dir.hpp"

#include <chrono>
#include <cstdint>
#include <random>
#include <system_error>

#include "file_bytes.hpp"

namespace keyrake::testing {
namespace {

namespace fs = std::filesystem;

struct ScratchDir {
    fs::path path;
    ScratchDir() {
        const fs::path base = fs::temp_directory_path();
        std::random_device random;
        const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
        std::uint64_t name = (std::uint64_t{random()} << 32) ^ random() ^ static_cast<std::uint64_t>(now);
        // Making the directory is what claims the name: a name another
        // process took first is passed over.
        while (!fs::create_directory(path = base / ("keyrake-test-" + std::to_string(name)))) ++name;
    }
    ~ScratchDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

}  // namespace

fs::path scratch_dir() {
    static const ScratchDir dir;
    return dir.path;
}

std::string scratch_path(const std::string& name) { return (scratch_dir() / name).string(); }

std::string scratch_index(const Bytes& bytes, const std::string& name) {
    const std::string path = scratch_path(name);
    write_file(path, bytes);
    return path;
}

}  // namespace keyrake::testing
