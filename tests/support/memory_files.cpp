#include "memory_files.hpp"

#include <algorithm>

namespace keyrake::testing {

bool MemoryIndexFile::read_block(std::uint64_t offset, std::span<std::uint8_t, PAGE_SIZE> into) {
    if (reads_) reads_->push_back(offset);
    return copy_block(bytes_, offset, into);
}

std::size_t MemoryIndexFile::read_start(std::span<std::uint8_t> into) {
    const std::size_t count = std::min(into.size(), bytes_.size());
    std::copy_n(bytes_.begin(), count, into.begin());
    return count;
}

OpenResult MemoryFileSystem::open(std::string_view path) {
    opened.emplace_back(path);
    if (!exists_) return {};
    file_ = std::make_unique<MemoryIndexFile>(bytes_, &reads);
    return {file_.get(), OpenFailure::none};
}

bool StringSink::write(std::span<const char> bytes) {
    ++attempts;
    if (writes_left_ == 0 && failures_left_ > 0) {
        --failures_left_;
        return false;
    }
    if (writes_left_ > 0) --writes_left_;
    text.append(bytes.data(), bytes.size());
    write_sizes.push_back(bytes.size());
    return true;
}

}  // namespace keyrake::testing
