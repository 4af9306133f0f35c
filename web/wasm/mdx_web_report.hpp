// The .mdx walk's events for the web page: each goes on to the text report,
// and of each block the page keeps its page number (as the report names
// it), its depth in its tag's tree, its key count and where its part of the
// report starts, for the picture of the chosen tag's tree; of each stop,
// where its message starts. Each block and each stop is kept with the tag
// it came in, each tag with its name and its header's page.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "formats/mdx/mdx_report.hpp"
#include "tree_page_row.hpp"

namespace keyrake::mdx {
// The numbers a stop's message names, for the page's words.
inline double stop_value(const TooManyKeys& s) { return s.key_count; }
inline double stop_value(const ItemPastEnd& s) { return s.item; }
inline double stop_value(const ChildNotABlock& s) { return s.child; }
inline double stop_limit(const TooManyKeys& s) { return s.max_keys; }
}  // namespace keyrake::mdx

namespace keyrake::web {

class MdxWebReport {
public:
    explicit MdxWebReport(mdx::MdxTextReport& text) : text_(text) {}

    void header_unreadable(std::string_view path, OpenFailure why) { text_.header_unreadable(path, why); }
    void not_this_format(std::string_view path, std::string_view why, const FormatModule* looks_like) {
        text_.not_this_format(path, why, looks_like);
    }
    void file_header(const mdx::MdxFileHeader& header) { text_.file_header(header); }
    void tag_table_head() { text_.tag_table_head(); }
    void tag_entry(std::size_t place, const mdx::TagEntry& entry) { text_.tag_entry(place, entry); }
    void no_such_tag(std::string_view name, std::span<const mdx::TagEntry> entries) { text_.no_such_tag(name, entries); }
    void tag_header_unreadable(std::uint32_t page) { text_.tag_header_unreadable(page); }
    void tag_header_damaged(std::uint32_t page, std::string_view why) { text_.tag_header_damaged(page, why); }
    void tag_header(const mdx::TagEntry& entry, const mdx::TagHeader& tag) {
        rows.tag(entry.name, entry.header_page, text_.bytes_printed());
        text_.tag_header(entry, tag);
    }

    // Heard before the block's head, which gives its key count.
    void block_depth(std::uint32_t page, unsigned depth) {
        rows.page(page, depth, 0, text_.bytes_printed());
    }
    void block_head(std::uint32_t page, std::uint32_t key_count, std::uint32_t field4) {
        rows.count(key_count);
        text_.block_head(page, key_count, field4);
    }
    void branch_item(const mdx::MdxItem& item, std::uint8_t key_type) { text_.branch_item(item, key_type); }
    void leaf_item(const mdx::MdxItem& item, std::uint8_t key_type) { text_.leaf_item(item, key_type); }
    void last_child(std::uint32_t child) { text_.last_child(child); }
    void leaf_end() { text_.leaf_end(); }

    bool takes_in_blocks() const { return text_.takes_in_blocks(); }
    void block_head_in_blocks(std::uint32_t page, std::uint32_t key_count, std::uint32_t field4) {
        rows.count(key_count);
        text_.block_head_in_blocks(page, key_count, field4);
    }
    void branch_item_in_blocks(const mdx::MdxItem& item, std::uint8_t key_type) {
        text_.branch_item_in_blocks(item, key_type);
    }
    void leaf_item_in_blocks(const mdx::MdxItem& item, std::uint8_t key_type) {
        text_.leaf_item_in_blocks(item, key_type);
    }
    void sound_items_in_blocks(const mdx::MdxSoundItems& items, bool branch, std::uint8_t key_type) {
        text_.sound_items_in_blocks(items, branch, key_type);
    }
    void last_child_in_blocks(std::uint32_t child) { text_.last_child_in_blocks(child); }
    void leaf_end_in_blocks() { text_.leaf_end_in_blocks(); }

    void walk_stopped(const mdx::MdxStop& stop) {
        rows.stopped(stop, text_.bytes_printed());
        text_.walk_stopped(stop);
    }
    void complete() {
        rows.close_page(text_.bytes_printed());
        text_.complete();
    }
    bool takes_sound_items() const { return false; }
    bool failed() const { return text_.failed(); }

    TreeRows<mdx::MdxStop> rows;

private:
    mdx::MdxTextReport& text_;
};

}  // namespace keyrake::web
