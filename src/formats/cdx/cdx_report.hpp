// keyrake's report of a FoxPro compact index, as text: the file's header,
// for a compound file its tag directory and then each tag (its header, its
// nodes depth first), every line in report order. Lines end in CR LF,
// numbers are in hexadecimal, nodes are named by their byte offsets.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <variant>

#include "formats/cdx/cdx_header.hpp"
#include "formats/cdx/cdx_keys.hpp"
#include "formats/cdx/cdx_node.hpp"
#include "formats/cdx/idx_classic.hpp"
#include "formats/format_module.hpp"
#include "index_format/short_key.hpp"
#include "report_output/report_events.hpp"
#include "report_output/count_texts.hpp"
#include "report_output/report_printer.hpp"

namespace keyrake::cdx {

// Why the walk stopped at a node, besides the walk's own reasons.
struct TooManyEntries {
    std::uint32_t key_count;  // more interior entries than fit in a node
    std::uint32_t room;
};
struct LeafUndecodable {
    LeafFault fault;
    std::uint32_t entry;
};
struct ChildNotANode {
    std::uint32_t child;  // zero or not a multiple of 512
};

using CdxStopReason = std::variant<PageUnreadable, TooManyEntries, LeafUndecodable, ChildNotANode, ChildOnPath,
                                   TooDeep, TooManyVisits, NoMemory>;

struct CdxStop {
    std::uint32_t page;
    CdxStopReason reason;
};

// The words of a leaf fault, as a line says them.
std::string_view leaf_fault_text(LeafFault fault);

// A leaf entry's lines from the end of its record number to its key.
inline constexpr FormatText SHORT_ENTRY_COUNT_LINES = "\n    duplicates %x\n    trailing %x\n    key: '";

class CdxTextReport {
public:
    CdxTextReport(OutputSink& sink, Delivery delivery) : printer_(sink, delivery) {}

    void header_unreadable(std::string_view path, OpenFailure why);
    void not_this_format(std::string_view path, std::string_view why, const FormatModule* looks_like);
    void header(const CdxHeader& header);
    void directory_start();
    void tag_start(std::span<const std::uint8_t> name, std::uint32_t offset);
    void tag_unreadable(std::uint32_t offset);
    void tag_not_a_header(std::uint32_t offset, std::string_view why);
    void no_such_tag(std::string_view path, std::string_view name, std::string_view tags);
    void node_head(std::uint32_t page, const CdxNode& node);
    void interior_entry(const InteriorEntry& entry, KeyType type);
    void leaf_head(const LeafHead& head);
    void leaf_entry(const LeafEntry& entry, KeyType type);
    void directory_entry(const LeafEntry& entry);
    // A non-compact .idx: its header, and an entry of a leaf or interior node.
    void classic_header(const ClassicHeader& header);
    void classic_entry(const ClassicEntry& entry, bool leaf, KeyType type);
    void walk_stopped(const CdxStop& stop);
    void complete();

    // True when the report takes a tag's nodes through the *_in_blocks
    // events: its text goes out in blocks, and a key (or a number key's
    // hexadecimal) fits the 256-byte conversion. They print the same lines
    // as the events above, each entry's in one print.
    bool takes_in_blocks(std::uint16_t key_length, KeyType type) const {
        const std::size_t shown = type == KeyType::character ? key_length : 2u * key_length;
        return printer_.delivers_in_blocks() && shown <= LONG_TEXT_WIDTH;
    }
    void node_head_in_blocks(std::uint32_t page, const CdxNode& node);
    void interior_entry_in_blocks(const InteriorEntry& entry, KeyType type);
    void leaf_head_in_blocks(const LeafHead& head);
    // Entries 0 to keys.count() - 1 of a leaf, as leaf_entry tells each.
    void leaf_entries_in_blocks(const LeafKeys& keys, KeyType type);
    // A leaf of character keys of 1 to SHORT_KEY_MOST bytes decoded with
    // the fill `fill`, each entry printed as leaf_entry tells it as soon as
    // it is rebuilt: no entry is kept. The decoding's fault, if any, after
    // the entries before it.
    std::optional<LeafKeyFault> short_keys_in_blocks(const CdxNode& node, std::uint16_t key_length,
                                                     std::uint8_t fill);

    bool failed() const { return printer_.failed(); }
    // How many bytes the report holds so far: where the next line will start.
    std::uint64_t bytes_printed() const { return printer_.bytes_printed(); }
    void deliver() { printer_.deliver(); }

private:
    void key_lines(std::span<const std::uint8_t> key, KeyType type);
    static bool same_layout(const LeafHead& a, const LeafHead& b);
    template <FormatText Head, FormatText Tail, typename HeadArgs, typename TailArgs>
    void entry_in_blocks(std::span<const std::uint8_t> key, KeyType type, const HeadArgs& head,
                         const TailArgs& tail);
    void credit_line();

    ReportPrinter printer_;
    // The lines between a short key's record number and its key, for each
    // duplicate and trailing count it can have.
    CountTexts<SHORT_ENTRY_COUNT_LINES, SHORT_KEY_MOST + 1, 2> short_entry_counts_;
    // A leaf head's lines after its free bytes, as last printed in blocks,
    // and the head they were printed for: the leaves of a tag mostly share
    // their masks and widths, so that the lines are printed once and copied.
    static constexpr std::size_t LAYOUT_TEXT_ROOM = 256;
    std::optional<LeafHead> layout_shown_;
    std::array<char, LAYOUT_TEXT_ROOM> layout_text_;
    std::size_t layout_size_ = 0;
};

}  // namespace keyrake::cdx
