// The FoxPro compact (and non-compact .idx) walk's events for the web page:
// each goes on to the text report, and of each node the page keeps its byte
// offset, its level, its key count, the tree it belongs to and where its part
// of the report starts and ends, for the picture of that tree; of each tag,
// its name and its header's offset; of the stop, where its message starts.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/cdx/cdx_report.hpp"

namespace keyrake::web {

struct CdxPageRow {
    std::uint32_t page;  // the node's byte offset, as the report names it
    unsigned depth;
    std::uint32_t key_count;
    std::uint64_t report_offset;
    // The tree: 0 for a compound file's tag directory or a single tag's own
    // tree, k for the k-th tag the report tells.
    std::uint32_t tree;
    std::uint64_t report_end = 0;  // where the next node, tag or credit line starts; 0 while open
};

struct CdxTagRow {
    std::string name;  // as the report quotes it
    std::uint32_t header;
    std::uint64_t report_offset;
};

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
        close_page();
        tags.push_back({std::string(name.begin(), name.end()), offset, text_.bytes_printed()});
        text_.tag_start(name, offset);
    }
    void tag_unreadable(std::uint32_t offset) { text_.tag_unreadable(offset); }
    void tag_not_a_header(std::uint32_t offset, std::string_view why) { text_.tag_not_a_header(offset, why); }
    void no_such_tag(std::string_view path, std::string_view name, std::string_view list) {
        text_.no_such_tag(path, name, list);
    }
    void node_depth(unsigned depth) { depth_ = depth; }
    void node_head(std::uint32_t page, const cdx::CdxNode& node) {
        close_page();
        pages.push_back({page, depth_, node.key_count(), text_.bytes_printed(),
                         static_cast<std::uint32_t>(tags.size())});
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
        stop_offset = text_.bytes_printed();
        stop = s;
        text_.walk_stopped(s);
    }
    void complete() {
        close_page();
        text_.complete();
    }
    bool failed() const { return text_.failed(); }

    std::vector<CdxPageRow> pages;  // in walk order
    std::vector<CdxTagRow> tags;    // in report order
    std::optional<cdx::CdxStop> stop;
    std::uint64_t stop_offset = 0;

private:
    // The last node's part ends where the next part of the report begins.
    void close_page() {
        if (!pages.empty() && pages.back().report_end == 0) pages.back().report_end = text_.bytes_printed();
    }

    cdx::CdxTextReport& text_;
    unsigned depth_ = 0;
};

}  // namespace keyrake::web
