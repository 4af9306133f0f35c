// keyrake's .cdx dump made two ways: as the tool makes it (to a file or
// pipe, a tag's nodes through the report's *_in_blocks events, an entry in
// one print) and with every node told line by line, as a terminal's report
// or a key too long for one print is. Both must give the same bytes in the
// same writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/cdx/cdx_dump.hpp"
#include "formats/cdx/cdx_report.hpp"
#include "path_outcome.hpp"

namespace keyrake::testing {

// Every event passed on as it comes; nodes told through the report's
// *_in_blocks events only when `in_blocks` (and the report takes them).
// Counts the nodes so told, so that a test sees the path it compares ran.
template <typename Report>
class CdxPassOn {
public:
    CdxPassOn(Report& to, bool in_blocks) : to_(to), in_blocks_(in_blocks) {}

    void header_unreadable(std::string_view path, OpenFailure why) { to_.header_unreadable(path, why); }
    void not_this_format(std::string_view path, std::string_view why, const FormatModule* like) {
        to_.not_this_format(path, why, like);
    }
    void header(const cdx::CdxHeader& h) { to_.header(h); }
    void directory_start() { to_.directory_start(); }
    void tag_start(std::span<const std::uint8_t> name, std::uint32_t offset) { to_.tag_start(name, offset); }
    void tag_unreadable(std::uint32_t offset) { to_.tag_unreadable(offset); }
    void tag_not_a_header(std::uint32_t offset, std::string_view why) { to_.tag_not_a_header(offset, why); }
    void no_such_tag(std::string_view path, std::string_view name, std::string_view tags) {
        to_.no_such_tag(path, name, tags);
    }
    void node_head(std::uint32_t page, const cdx::CdxNode& node) { to_.node_head(page, node); }
    void interior_entry(const cdx::InteriorEntry& e, cdx::KeyType type) { to_.interior_entry(e, type); }
    void leaf_head(const cdx::LeafHead& h) { to_.leaf_head(h); }
    void leaf_entry(const cdx::LeafEntry& e, cdx::KeyType type) { to_.leaf_entry(e, type); }
    void directory_entry(const cdx::LeafEntry& e) { to_.directory_entry(e); }
    void classic_header(const cdx::ClassicHeader& h) { to_.classic_header(h); }
    void classic_entry(const cdx::ClassicEntry& e, bool leaf, cdx::KeyType type) { to_.classic_entry(e, leaf, type); }

    bool takes_in_blocks(std::uint16_t key_length, cdx::KeyType type) const {
        return in_blocks_ && to_.takes_in_blocks(key_length, type);
    }
    void node_head_in_blocks(std::uint32_t page, const cdx::CdxNode& node) {
        ++nodes_in_blocks;
        to_.node_head_in_blocks(page, node);
    }
    void interior_entry_in_blocks(const cdx::InteriorEntry& e, cdx::KeyType type) {
        to_.interior_entry_in_blocks(e, type);
    }
    void leaf_head_in_blocks(const cdx::LeafHead& h) { to_.leaf_head_in_blocks(h); }
    void leaf_entries_in_blocks(const cdx::LeafKeys& keys, cdx::KeyType type) {
        to_.leaf_entries_in_blocks(keys, type);
    }
    std::optional<cdx::LeafKeyFault> short_keys_in_blocks(const cdx::CdxNode& node, std::uint16_t key_length,
                                                          std::uint8_t fill) {
        return to_.short_keys_in_blocks(node, key_length, fill);
    }

    void walk_stopped(const cdx::CdxStop& stop) { to_.walk_stopped(stop); }
    void complete() { to_.complete(); }
    bool failed() const { return to_.failed(); }

    std::size_t nodes_in_blocks = 0;

private:
    Report& to_;
    bool in_blocks_;
};

// The dump of `index` as keyrake's run makes it: the report delivered, and
// a report that could not be written is no success. The sink fails write
// `fail_at` (SIZE_MAX: none), keeping `kept_of_failed` bytes of it.
// `classic`: read as an .idx, which may be a non-compact one. The nodes
// told through the *_in_blocks events are the outcome's told_fast.
PathOutcome dump_cdx_path(const Bytes& index, Delivery delivery, bool in_blocks, std::size_t fail_at = SIZE_MAX,
                          std::size_t kept_of_failed = 0, bool classic = false);

// As dump_cdx_path of a compound .cdx, and of a single-tag .idx: the shape
// the shared fast-path checks take.
PathOutcome dump_compound_cdx_path(const Bytes& index, Delivery delivery, bool in_blocks, std::size_t fail_at,
                                   std::size_t kept_of_failed);
PathOutcome dump_idx_path(const Bytes& index, Delivery delivery, bool in_blocks, std::size_t fail_at,
                          std::size_t kept_of_failed);

}  // namespace keyrake::testing
