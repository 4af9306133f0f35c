// The FoxPro compact (and non-compact .idx) walk's events for the web page:
// each goes on to the text report, and of each node the page keeps its byte
// offset, its level, its key count, the tree it belongs to and where its part
// of the report starts and ends, for the picture of that tree; of each tag,
// its name and its header's offset; of the stop, where its message starts.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "formats/cdx/cdx_report.hpp"
#include "tree_page_row.hpp"

namespace keyrake::cdx {
// The numbers a stop's message names, for the page's words: for a leaf that
// does not decode, its entry and (as the limit) its fault's place among the faults.
inline double stop_value(const TooManyEntries& s) { return s.key_count; }
inline double stop_value(const LeafUndecodable& s) { return s.entry; }
inline double stop_value(const ChildNotANode& s) { return s.child; }
inline double stop_limit(const TooManyEntries& s) { return s.room; }
inline double stop_limit(const LeafUndecodable& s) { return static_cast<double>(s.fault); }
}  // namespace keyrake::cdx

namespace keyrake::web {

class CdxWebReport {
public:
    explicit CdxWebReport(cdx::CdxTextReport& text) : text_(text) {}

    void header_unreadable(std::string_view path, OpenFailure why) { text_.header_unreadable(path, why); }
    void not_this_format(std::string_view path, std::string_view why, const FormatModule* looks_like) {
        text_.not_this_format(path, why, looks_like);
    }
    void header(const cdx::CdxHeader& header) { text_.header(header); }
    void directory_start() { text_.directory_start(); }
    void tag_start(std::span<const std::uint8_t> name, std::uint32_t offset) {
        rows.tag(name, offset, text_.bytes_printed());
        text_.tag_start(name, offset);
    }
    void tag_unreadable(std::uint32_t offset) { text_.tag_unreadable(offset); }
    void tag_not_a_header(std::uint32_t offset, std::string_view why) { text_.tag_not_a_header(offset, why); }
    void no_such_tag(std::string_view path, std::string_view name, std::string_view list) {
        text_.no_such_tag(path, name, list);
    }
    void node_depth(unsigned depth) { depth_ = depth; }
    void node_head(std::uint32_t page, const cdx::CdxNode& node) {
        rows.page(page, depth_, node.key_count(), text_.bytes_printed());
        text_.node_head(page, node);
    }
    void interior_entry(const cdx::InteriorEntry& entry, cdx::KeyType type) { text_.interior_entry(entry, type); }
    void leaf_head(const cdx::LeafHead& head) { text_.leaf_head(head); }
    void leaf_entry(const cdx::LeafEntry& entry, cdx::KeyType type) { text_.leaf_entry(entry, type); }
    void directory_entry(const cdx::LeafEntry& entry) { text_.directory_entry(entry); }
    void classic_header(const cdx::ClassicHeader& header) { text_.classic_header(header); }
    void classic_entry(const cdx::ClassicEntry& entry, bool leaf, cdx::KeyType type) {
        text_.classic_entry(entry, leaf, type);
    }
    void walk_stopped(const cdx::CdxStop& s) {
        rows.stopped(s, text_.bytes_printed());
        text_.walk_stopped(s);
    }
    void complete() {
        rows.close_page(text_.bytes_printed());
        text_.complete();
    }
    bool failed() const { return text_.failed(); }

    TreeRows<cdx::CdxStop> rows;

private:
    cdx::CdxTextReport& text_;
    unsigned depth_ = 0;
};

}  // namespace keyrake::web
