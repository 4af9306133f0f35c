// What the web page keeps of a walk of a file of many trees (a compound
// .cdx, an .mdx, an .nsx): a row per page for the picture of its tree, each
// tag the report tells, and every stop, each with where its message starts
// in the report and the tree it came in. The walk itself says which tree a
// page or a stop belongs to: tree 0 is a compound file's tag directory or a
// single index's own tree, tree k the k-th tag the report tells.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace keyrake::web {

struct TreePageRow {
    std::uint32_t page;  // as the report names it
    unsigned depth;      // in its tree
    std::uint32_t key_count;
    std::uint64_t report_offset;
    std::uint32_t tree;
    std::uint64_t report_end = 0;  // where the next page, tag or stop starts; 0 while open
};

struct TreeTagRow {
    std::string name;      // as the report quotes it
    std::uint32_t header;  // as the format names the tag header's place
    std::uint64_t report_offset;
};

template <typename Stop>
struct TreeStop {
    Stop stop;
    std::uint64_t report_offset;
    std::uint32_t tree;
};

// The rows of a walk of many trees, filled as its report hears the walk.
template <typename Stop>
class TreeRows {
public:
    void tag(std::span<const std::uint8_t> name, std::uint32_t header, std::uint64_t at) {
        close_page(at);
        std::string text(name.begin(), name.end());
        // A name stored in a fixed area ends at its first zero byte; its blanks are padding.
        text.erase(std::min(text.find('\0'), text.size()));
        text.erase(text.find_last_not_of(' ') + 1);
        tags.push_back({std::move(text), header, at});
    }
    void page(std::uint32_t page, unsigned depth, std::uint32_t key_count, std::uint64_t at) {
        close_page(at);
        pages.push_back({page, depth, key_count, at, tree()});
    }
    void count(std::uint32_t key_count) {
        if (!pages.empty()) pages.back().key_count = key_count;
    }
    // A stop's message stays in the part of the page it stopped in.
    void stopped(const Stop& stop, std::uint64_t at) {
        stops.push_back({stop, at, tree()});
    }
    // The last page's part ends where the next part of the report begins.
    void close_page(std::uint64_t at) {
        if (!pages.empty() && pages.back().report_end == 0) pages.back().report_end = at;
    }

    std::vector<TreePageRow> pages;  // in walk order, tree after tree
    std::vector<TreeTagRow> tags;    // in report order
    std::vector<TreeStop<Stop>> stops;

private:
    std::uint32_t tree() const { return static_cast<std::uint32_t>(tags.size()); }
};

}  // namespace keyrake::web
