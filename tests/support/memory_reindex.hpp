// keyrake-reindex's system held in memory: files by path, the new index
// and the sorted runs as bytes, and failures planted where a test wants
// them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "reindex/reindex_run.hpp"
#include "support/table_builder.hpp"

namespace keyrake::testing {

class MemoryScratch final : public reindex::ScratchSpace {
public:
    std::string open() override;
    bool append(std::span<const std::uint8_t> bytes) override;
    std::optional<std::size_t> read(std::uint64_t offset, std::span<std::uint8_t> into) override;
    std::string failure() const override { return "no space left"; }

    std::vector<std::uint8_t> bytes;
    std::size_t opened = 0;
    std::uint64_t fail_append_from = UINT64_MAX;  // bytes appended before appends fail
};

class MemoryReindexSystem final : public reindex::ReindexSystem {
public:
    check::TableSource* open_table(std::string_view path) override;
    std::string read_header_page(std::string_view path, std::span<std::uint8_t, PAGE_SIZE> into) override;
    bool exists(std::string_view path) override { return files.count(std::string(path)) != 0; }
    bool same_file(std::string_view a, std::string_view b) override { return a == b && exists(a); }
    std::string create_output(std::string_view path) override;
    bool write_output(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
    std::string commit_output(bool replace) override;
    void abandon_output() override;
    reindex::ScratchSpace& scratch() override { return scratch_space; }
    void end_scratch() override { scratch_space.bytes.clear(); }
    std::string failure() const override { return "planted failure"; }
    bool shows_progress() const override { return progress; }

    std::map<std::string, std::vector<std::uint8_t>> files;
    std::optional<std::vector<std::uint8_t>> output;  // the new file, before its rename
    std::string output_path;
    MemoryScratch scratch_space;
    std::uint64_t fail_write_from = UINT64_MAX;  // offset from which writes of the new file fail
    bool fail_commit = false;
    bool progress = false;  // as on a terminal
    std::size_t abandoned = 0;

private:
    std::optional<MemoryTable> table_;
};

struct ReindexResult {
    int status;
    std::string out;
    std::string err;
};

ReindexResult reindex_with(MemoryReindexSystem& system, std::vector<std::string> arguments,
                           const reindex::ReindexLimits& limits = {});

}  // namespace keyrake::testing
