#include "event_log.hpp"

#include <cstdio>

#include "memory_files.hpp"

namespace keyrake::testing {
namespace {

class LoggedFile final : public IndexFile {
public:
    LoggedFile(const Bytes& bytes, EventLog& log) : file_(bytes, nullptr), log_(log) {}

    bool read_block(std::uint64_t offset, std::span<std::uint8_t, PAGE_SIZE> into) override {
        log_.read(offset);
        return file_.read_block(offset, into);
    }
    std::uint64_t stored_pages() const override { return file_.stored_pages(); }

private:
    MemoryIndexFile file_;
    EventLog& log_;
};

}  // namespace

void EventLog::read(std::uint64_t offset) {
    char text[32];
    std::snprintf(text, sizeof text, "read %llx", static_cast<unsigned long long>(offset));
    events.emplace_back(text);
}

void EventLog::write(std::span<const char> bytes) {
    events.push_back("write " + std::string(bytes.data(), bytes.size()));
}

OpenResult LoggedFileSystem::open(std::string_view) {
    file_ = std::make_unique<LoggedFile>(bytes_, log_);
    return {file_.get(), OpenFailure::none};
}

bool LoggedSink::write(std::span<const char> bytes) {
    log_.write(bytes);
    return true;
}

}  // namespace keyrake::testing
