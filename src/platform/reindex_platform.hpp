// What keyrake-reindex needs of the system: the table and the old index
// read-only, the new index made beside its name, synced and renamed into
// place, and scratch space for sorted runs that goes when the run does.
// One source file per system implements it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/check_platform.hpp"
#include "reindex/reindex_system.hpp"

namespace keyrake::platform {

class NativeScratch final : public reindex::ScratchSpace {
public:
    NativeScratch() = default;
    ~NativeScratch() override;
    NativeScratch(const NativeScratch&) = delete;
    NativeScratch& operator=(const NativeScratch&) = delete;

    void place_beside(std::string_view path) { beside_ = path; }
    std::string open() override;
    bool append(std::span<const std::uint8_t> bytes) override;
    std::optional<std::size_t> read(std::uint64_t offset, std::span<std::uint8_t> into) override;
    std::string failure() const override { return failure_; }
    void close();

private:
    std::string beside_;
    std::intptr_t handle_ = -1;
    std::uint64_t size_ = 0;
    std::string failure_;
};

class NativeReindexSystem final : public reindex::ReindexSystem {
public:
    NativeReindexSystem() = default;
    ~NativeReindexSystem() override;
    NativeReindexSystem(const NativeReindexSystem&) = delete;
    NativeReindexSystem& operator=(const NativeReindexSystem&) = delete;

    check::TableSource* open_table(std::string_view path) override;
    std::string read_header_page(std::string_view path, std::span<std::uint8_t, PAGE_SIZE> into) override;
    bool exists(std::string_view path) override;
    bool same_file(std::string_view a, std::string_view b) override;
    std::string create_output(std::string_view path) override;
    bool write_output(std::uint64_t offset, std::span<const std::uint8_t> bytes) override;
    std::string commit_output(bool replace) override;
    void abandon_output() override;
    reindex::ScratchSpace& scratch() override { return scratch_; }
    void end_scratch() override { scratch_.close(); }
    std::string failure() const override { return failure_; }
    bool shows_progress() const override;

private:
    void note_failure();
    NativeTableFile table_;
    NativeScratch scratch_;
    std::string final_path_;
    std::string new_path_;
    std::intptr_t output_ = -1;
    std::string failure_;
};

}  // namespace keyrake::platform
