// keyrake's .nsx dump made two ways: as the tool makes it (to a file or
// pipe, each entry of a page in one print) and with every page told line by
// line, as a terminal's report or a key too long for one print is. Both must
// give the same bytes in the same writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/nsx/nsx_dump.hpp"
#include "formats/nsx/nsx_report.hpp"
#include "path_outcome.hpp"

namespace keyrake::testing {

// Every event passed on as it comes; pages told through the report's
// *_in_blocks events only when `in_blocks` (and the report takes them).
// Counts the pages so told, so that a test sees the path it compares ran.
template <typename Report>
class NsxPassOn {
public:
    NsxPassOn(Report& to, bool in_blocks) : to_(to), in_blocks_(in_blocks) {}

    void header_unreadable(std::string_view path, OpenFailure why) { to_.header_unreadable(path, why); }
    void not_this_format(std::string_view path, std::string_view why, const FormatModule* like) {
        to_.not_this_format(path, why, like);
    }
    void no_such_tag(std::string_view path, std::string_view tag, const nsx::NsxRootHeader& h) {
        to_.no_such_tag(path, tag, h);
    }
    void root_header(const nsx::NsxRootHeader& h) { to_.root_header(h); }
    void tag_head(const nsx::TagEntry& tag) { to_.tag_head(tag); }
    void tag_unreadable(const nsx::TagEntry& tag) { to_.tag_unreadable(tag); }
    void tag_not_a_tag(const nsx::TagEntry& tag, std::string_view why) { to_.tag_not_a_tag(tag, why); }
    void tag_header(const nsx::NsxTagHeader& h) { to_.tag_header(h); }
    void page_head(std::uint32_t page, const nsx::NsxPage& node) { to_.page_head(page, node); }
    void lower_child(std::uint32_t child) { to_.lower_child(child); }
    void branch_entry(const nsx::BranchEntry& e, nsx::KeyType type) { to_.branch_entry(e, type); }
    void free_area(std::uint16_t offset) { to_.free_area(offset); }
    void leaf_key(const nsx::LeafKey& k, std::span<const std::uint8_t> bytes, nsx::KeyType type) {
        to_.leaf_key(k, bytes, type);
    }
    void page_end() { to_.page_end(); }

    bool takes_in_blocks(std::uint16_t key_size) const { return in_blocks_ && to_.takes_in_blocks(key_size); }
    void page_head_in_blocks(std::uint32_t page, const nsx::NsxPage& node) {
        ++pages_in_blocks;
        to_.page_head_in_blocks(page, node);
    }
    void lower_child_in_blocks(std::uint32_t child) { to_.lower_child_in_blocks(child); }
    void branch_entry_in_blocks(const nsx::BranchEntry& e, nsx::KeyType type) { to_.branch_entry_in_blocks(e, type); }
    void free_area_in_blocks(std::uint16_t offset) { to_.free_area_in_blocks(offset); }
    void leaf_key_in_blocks(const nsx::LeafKey& k, std::span<const std::uint8_t> bytes, nsx::KeyType type) {
        to_.leaf_key_in_blocks(k, bytes, type);
    }
    nsx::LeafKeysTold leaf_keys_in_blocks(nsx::LeafReader& reader, std::uint32_t count,
                                          std::span<const std::uint8_t> bytes, nsx::KeyType type) {
        return to_.leaf_keys_in_blocks(reader, count, bytes, type);
    }
    void page_end_in_blocks() { to_.page_end_in_blocks(); }

    void walk_stopped(const nsx::NsxStop& stop) { to_.walk_stopped(stop); }
    void complete() { to_.complete(); }
    bool failed() const { return to_.failed(); }

    std::size_t pages_in_blocks = 0;

private:
    Report& to_;
    bool in_blocks_;
};

// The dump of `index` as keyrake's run makes it: the report delivered, and
// a report that could not be written is no success. The sink fails write
// `fail_at` (SIZE_MAX: none), keeping `kept_of_failed` bytes of it.
PathOutcome dump_nsx_path(const Bytes& index, Delivery delivery, bool in_blocks, std::size_t fail_at = SIZE_MAX,
                          std::size_t kept_of_failed = 0);

}  // namespace keyrake::testing
