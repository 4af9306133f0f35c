// The .nsx walk's events for the web page: each goes on to the text report,
// and of each page the page keeps its byte offset (as the report names it),
// its depth in its tag's tree, its key count and where its part of the
// report starts, for the picture of the chosen tag's tree; of each stop,
// where its message starts. Each page and each stop is kept with the tag
// it came in, each tag with its name and its header's offset.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "formats/nsx/nsx_report.hpp"
#include "tree_page_row.hpp"

namespace keyrake::nsx {
// The numbers a stop's message names, for the page's words: for a key that
// does not decode, its place and (as the limit) what is wrong with it.
inline double stop_value(const BranchPastEnd& s) { return s.key_count; }
inline double stop_value(const LeafKeyFault& s) { return s.entry; }
inline double stop_value(const KeysShortOfFreeArea& s) { return s.end; }
inline double stop_value(const ChildNotAPage& s) { return s.child; }
inline double stop_limit(const LeafKeyFault& s) { return static_cast<double>(s.fault); }
inline double stop_limit(const KeysShortOfFreeArea& s) { return s.free_area; }
}  // namespace keyrake::nsx

namespace keyrake::web {

class NsxWebReport {
public:
    explicit NsxWebReport(nsx::NsxTextReport& text) : text_(text) {}

    void header_unreadable(std::string_view path, OpenFailure why) { text_.header_unreadable(path, why); }
    void not_this_format(std::string_view path, std::string_view why, const FormatModule* looks_like) {
        text_.not_this_format(path, why, looks_like);
    }
    void no_such_tag(std::string_view path, std::string_view tag, const nsx::NsxRootHeader& header) {
        text_.no_such_tag(path, tag, header);
    }
    void root_header(const nsx::NsxRootHeader& header) { text_.root_header(header); }
    void tag_head(const nsx::TagEntry& tag) {
        rows.tag(tag.name, tag.header, text_.bytes_printed());
        text_.tag_head(tag);
    }
    void tag_unreadable(const nsx::TagEntry& tag) { text_.tag_unreadable(tag); }
    void tag_not_a_tag(const nsx::TagEntry& tag, std::string_view why) { text_.tag_not_a_tag(tag, why); }
    void tag_header(const nsx::NsxTagHeader& header) { text_.tag_header(header); }

    // Heard before the page's head, which gives its key count.
    void page_depth(std::uint32_t page, unsigned depth) {
        rows.page(page, depth, 0, text_.bytes_printed());
    }
    void page_head(std::uint32_t page, const nsx::NsxPage& node) {
        rows.count(node.key_count());
        text_.page_head(page, node);
    }
    void lower_child(std::uint32_t child) { text_.lower_child(child); }
    void branch_entry(const nsx::BranchEntry& entry, nsx::KeyType type) { text_.branch_entry(entry, type); }
    void free_area(std::uint16_t offset) { text_.free_area(offset); }
    void leaf_key(const nsx::LeafKey& key, std::span<const std::uint8_t> bytes, nsx::KeyType type) {
        text_.leaf_key(key, bytes, type);
    }
    void page_end() { text_.page_end(); }

    bool takes_in_blocks(std::uint16_t key_size) const { return text_.takes_in_blocks(key_size); }
    void page_head_in_blocks(std::uint32_t page, const nsx::NsxPage& node) {
        rows.count(node.key_count());
        text_.page_head_in_blocks(page, node);
    }
    void lower_child_in_blocks(std::uint32_t child) { text_.lower_child_in_blocks(child); }
    void branch_entry_in_blocks(const nsx::BranchEntry& entry, nsx::KeyType type) {
        text_.branch_entry_in_blocks(entry, type);
    }
    void free_area_in_blocks(std::uint16_t offset) { text_.free_area_in_blocks(offset); }
    nsx::LeafKeysTold leaf_keys_in_blocks(nsx::LeafReader& reader, std::uint32_t count,
                                          std::span<const std::uint8_t> bytes, nsx::KeyType type) {
        return text_.leaf_keys_in_blocks(reader, count, bytes, type);
    }
    void page_end_in_blocks() { text_.page_end_in_blocks(); }

    void walk_stopped(const nsx::NsxStop& stop) {
        rows.stopped(stop, text_.bytes_printed());
        text_.walk_stopped(stop);
    }
    void complete() {
        rows.close_page(text_.bytes_printed());
        text_.complete();
    }
    bool failed() const { return text_.failed(); }

    TreeRows<nsx::NsxStop> rows;

private:
    nsx::NsxTextReport& text_;
};

}  // namespace keyrake::web
