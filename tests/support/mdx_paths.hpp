// keyrake's .mdx dump made two ways: as the tool makes it (to a file or
// pipe, each item of a block in one print) and with every block told line
// by line, as a terminal's report is. Both must give the same bytes in the
// same writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/mdx/mdx_dump.hpp"
#include "formats/mdx/mdx_report.hpp"
#include "path_outcome.hpp"

namespace keyrake::testing {

// Every event passed on as it comes; blocks told through the report's
// *_in_blocks events only when `in_blocks` (and the report takes them).
// Counts the blocks so told, so that a test sees the path it compares ran.
template <typename Report>
class MdxPassOn {
public:
    MdxPassOn(Report& to, bool in_blocks) : to_(to), in_blocks_(in_blocks) {}

    void header_unreadable(std::string_view path, OpenFailure why) { to_.header_unreadable(path, why); }
    void not_this_format(std::string_view path, std::string_view why, const FormatModule* like) {
        to_.not_this_format(path, why, like);
    }
    void file_header(const mdx::MdxFileHeader& h) { to_.file_header(h); }
    void tag_table_head() { to_.tag_table_head(); }
    void tag_entry(std::size_t place, const mdx::TagEntry& e) { to_.tag_entry(place, e); }
    void no_such_tag(std::string_view name, std::span<const mdx::TagEntry> entries) { to_.no_such_tag(name, entries); }
    void tag_header_unreadable(std::uint32_t page) { to_.tag_header_unreadable(page); }
    void tag_header_damaged(std::uint32_t page, std::string_view why) { to_.tag_header_damaged(page, why); }
    void tag_header(const mdx::TagEntry& e, const mdx::TagHeader& t) { to_.tag_header(e, t); }
    void block_head(std::uint32_t page, std::uint32_t count, std::uint32_t field4) {
        to_.block_head(page, count, field4);
    }
    void branch_item(const mdx::MdxItem& item, std::uint8_t type) { to_.branch_item(item, type); }
    void leaf_item(const mdx::MdxItem& item, std::uint8_t type) { to_.leaf_item(item, type); }
    void last_child(std::uint32_t child) { to_.last_child(child); }
    void leaf_end() { to_.leaf_end(); }

    bool takes_in_blocks() const { return in_blocks_ && to_.takes_in_blocks(); }
    void block_head_in_blocks(std::uint32_t page, std::uint32_t count, std::uint32_t field4) {
        ++blocks_in_blocks;
        to_.block_head_in_blocks(page, count, field4);
    }
    void branch_item_in_blocks(const mdx::MdxItem& item, std::uint8_t type) { to_.branch_item_in_blocks(item, type); }
    void leaf_item_in_blocks(const mdx::MdxItem& item, std::uint8_t type) { to_.leaf_item_in_blocks(item, type); }
    void sound_items_in_blocks(const mdx::MdxSoundItems& items, bool branch, std::uint8_t type) {
        to_.sound_items_in_blocks(items, branch, type);
    }
    void last_child_in_blocks(std::uint32_t child) { to_.last_child_in_blocks(child); }
    void leaf_end_in_blocks() { to_.leaf_end_in_blocks(); }

    void walk_stopped(const mdx::MdxStop& stop) { to_.walk_stopped(stop); }
    void complete() { to_.complete(); }
    bool takes_sound_items() const { return to_.takes_sound_items(); }
    bool failed() const { return to_.failed(); }

    std::size_t blocks_in_blocks = 0;

private:
    Report& to_;
    bool in_blocks_;
};

// The dump of `index` as keyrake's run makes it: the report delivered, and
// a report that could not be written is no success. The sink fails write
// `fail_at` (SIZE_MAX: none), keeping `kept_of_failed` bytes of it.
PathOutcome dump_mdx_path(const Bytes& index, Delivery delivery, bool in_blocks, std::size_t fail_at = SIZE_MAX,
                          std::size_t kept_of_failed = 0);

}  // namespace keyrake::testing
