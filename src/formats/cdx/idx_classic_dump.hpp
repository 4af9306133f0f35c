// keyrake's run on a non-compact .idx: the header one field a line, then
// the nodes depth first through the one tree walk, each entry's pointer
// (record number in a leaf, child offset above) and key. The first damage
// ends the run with the line that says why.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "formats/cdx/cdx_keys.hpp"
#include "formats/cdx/cdx_node.hpp"
#include "formats/cdx/cdx_report.hpp"
#include "formats/cdx/idx_classic.hpp"
#include "formats/format_table.hpp"
#include "index_format/index_file.hpp"
#include "main/run.hpp"
#include "page_walk/tree_walk.hpp"

namespace keyrake::cdx {

// Keys of one byte give a node the most entries.
inline constexpr std::uint32_t CLASSIC_MOST_CHILDREN = classic_room(1);

template <typename Report>
class ClassicPages {
public:
    using Stop = CdxStop;
    static constexpr std::size_t page_size = CDX_NODE_SIZE;
    static constexpr std::uint32_t most_children = CLASSIC_MOST_CHILDREN;
    using Children = TreeChildren<most_children>;

    ClassicPages(std::uint16_t key_length, KeyType type, Report& report)
        : key_length_(key_length), type_(type), report_(report) {}

    std::uint64_t offset(std::uint32_t page) const { return page; }
    std::uint64_t visits_allowed(std::uint64_t stored_blocks) const { return stored_blocks; }
    bool failed() const { return report_.failed(); }

    std::optional<CdxStopReason> tell(CdxNodeBytes bytes, std::uint32_t page, unsigned depth, Children& children) {
        const CdxNode node(bytes);
        // A report that draws the tree hears each node's level first; the text has no use for it.
        if constexpr (requires { report_.node_depth(depth); }) report_.node_depth(depth);
        report_.node_head(page, node);
        children.count = 0;
        const std::uint32_t count = node.key_count();
        const std::uint32_t room = classic_room(key_length_);
        if (count > room) return TooManyEntries{count, room};
        for (std::uint32_t i = 0; i < count; ++i) {
            const ClassicEntry entry = classic_entry(node, i, key_length_);
            report_.classic_entry(entry, node.leaf(), type_);
            if (!node.leaf()) children.pages[i] = entry.pointer;
        }
        if (node.leaf()) return std::nullopt;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (children.pages[i] == 0 || children.pages[i] % CDX_NODE_SIZE != 0) {
                return ChildNotANode{children.pages[i]};
            }
        }
        children.count = count;
        return std::nullopt;
    }

private:
    std::uint16_t key_length_;
    KeyType type_;
    Report& report_;
};

// The exit status of a run on a file whose header `header_bytes` holds
// (its first 512 bytes); the caller delivers the report.
template <typename Report>
int dump_classic_idx(std::string_view path, IndexFile& file, std::optional<std::string_view> only,
                     std::span<const std::uint8_t, CLASSIC_HEADER_SIZE> header_bytes, Report& report) {
    const ClassicHeader header = decode_classic_header(header_bytes);
    if (const auto fault = classic_header_fault(header)) {
        report.not_this_format(path, *fault, format_the_bytes_look_like(header_bytes));
        return EXIT_ERROR;
    }
    if (only) {
        report.no_such_tag(path, *only, "none, it is a single index");
        return EXIT_ERROR;
    }
    report.classic_header(header);
    ClassicPages<Report> pages(header.key_length, key_type_of(header.key_expression, header.key_length), report);
    TreeWalk<ClassicPages<Report>> walk(file, pages);
    const auto outcome = walk.walk(header.root);
    if (outcome.stop) report.walk_stopped(*outcome.stop);
    if (!outcome.complete()) return EXIT_ERROR;
    report.complete();
    return EXIT_COMPLETE;
}

}  // namespace keyrake::cdx
