#include "support/memory_reindex.hpp"

#include <algorithm>
#include <cstring>

namespace keyrake::testing {
namespace {

class StringSink final : public OutputSink {
public:
    explicit StringSink(std::string& text) : text_(text) {}
    bool write(std::span<const char> bytes) override {
        text_.append(bytes.data(), bytes.size());
        return true;
    }

private:
    std::string& text_;
};

}  // namespace

std::string MemoryScratch::open() {
    ++opened;
    bytes.clear();
    return {};
}

bool MemoryScratch::append(std::span<const std::uint8_t> more) {
    if (bytes.size() + more.size() > fail_append_from) return false;
    bytes.insert(bytes.end(), more.begin(), more.end());
    return true;
}

std::optional<std::size_t> MemoryScratch::read(std::uint64_t offset, std::span<std::uint8_t> into) {
    if (offset >= bytes.size()) return 0;
    const std::size_t count = std::min<std::uint64_t>(into.size(), bytes.size() - offset);
    std::memcpy(into.data(), bytes.data() + offset, count);
    return count;
}

check::TableSource* MemoryReindexSystem::open_table(std::string_view path) {
    auto found = files.find(std::string(path));
    if (found == files.end()) return nullptr;
    table_.emplace(found->second);
    return &*table_;
}

std::string MemoryReindexSystem::read_header_page(std::string_view path, std::span<std::uint8_t, PAGE_SIZE> into) {
    auto found = files.find(std::string(path));
    if (found == files.end()) return "no such file";
    if (found->second.size() < PAGE_SIZE) return "shorter than a page";
    std::copy_n(found->second.begin(), PAGE_SIZE, into.begin());
    return {};
}

std::string MemoryReindexSystem::create_output(std::string_view path) {
    output.emplace();
    output_path = path;
    return {};
}

bool MemoryReindexSystem::write_output(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    if (offset + bytes.size() > fail_write_from) return false;
    if (output->size() < offset + bytes.size()) output->resize(offset + bytes.size());
    std::copy(bytes.begin(), bytes.end(), output->begin() + static_cast<std::ptrdiff_t>(offset));
    return true;
}

std::string MemoryReindexSystem::commit_output(bool replace) {
    if (fail_commit) {
        output.reset();
        return "planted failure";
    }
    if (!replace && exists(output_path)) {
        output.reset();
        return "it exists now; --force replaces it";
    }
    files[output_path] = std::move(*output);
    output.reset();
    return {};
}

void MemoryReindexSystem::abandon_output() {
    if (output) ++abandoned;
    output.reset();
}

ReindexResult reindex_with(MemoryReindexSystem& system, std::vector<std::string> arguments,
                           const reindex::ReindexLimits& limits) {
    std::vector<std::string_view> views(arguments.begin(), arguments.end());
    ReindexResult result{};
    StringSink out(result.out), err(result.err);
    result.status = reindex::run_reindex(views, system, out, err, limits);
    return result;
}

}  // namespace keyrake::testing
