// What keyrake-reindex needs of the system: the table read-only, the old
// index's header page, and the new index written beside its final name and
// moved there only when whole and on disk. The real file system in the
// tool, memory in the tests.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "index_check/table_check.hpp"
#include "index_format/page.hpp"
#include "reindex/key_sorter.hpp"

namespace keyrake::reindex {

class ReindexSystem {
public:
    virtual ~ReindexSystem() = default;

    // The table at `path`, opened for reading only; null when it cannot be
    // (then failure() says why). It belongs to the system.
    virtual check::TableSource* open_table(std::string_view path) = 0;
    // The first page of the index at `path`; the reason it cannot be read whole, or "".
    virtual std::string read_header_page(std::string_view path, std::span<std::uint8_t, PAGE_SIZE> into) = 0;
    // Whether `path` names anything at all.
    virtual bool exists(std::string_view path) = 0;
    // Whether both paths name one existing file.
    virtual bool same_file(std::string_view a, std::string_view b) = 0;

    // Makes a new, empty file beside `path` for the index; the reason it
    // could not, or "".
    virtual std::string create_output(std::string_view path) = 0;
    virtual bool write_output(std::uint64_t offset, std::span<const std::uint8_t> bytes) = 0;
    // Syncs the new file and gives it the name `path` (replacing a file of
    // that name only when `replace`); the reason it could not, or "". On
    // failure the new file is gone.
    virtual std::string commit_output(bool replace) = 0;
    // Removes the new file, if any: the run failed.
    virtual void abandon_output() = 0;

    // Space for sorted runs beside the output, removed by end_scratch().
    virtual ScratchSpace& scratch() = 0;
    virtual void end_scratch() = 0;

    // Why the last call failed, in the system's words.
    virtual std::string failure() const = 0;
    // Whether progress is worth showing (standard error is a terminal).
    virtual bool shows_progress() const { return false; }
};

}  // namespace keyrake::reindex
