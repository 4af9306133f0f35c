// keyrake's report of an .nsx file, as text: the root header one field a
// line, the tag list, then each tag: its header, then its pages depth first.
// Lines end in CR LF, numbers are in hexadecimal, pages are named by their
// byte offsets, as the file's own pointers name them.
#pragma once

#include <cstdint>
#include <string_view>
#include <variant>

#include "formats/format_module.hpp"
#include "formats/nsx/nsx_header.hpp"
#include "formats/nsx/nsx_page.hpp"
#include "index_format/short_key.hpp"
#include "report_output/count_texts.hpp"
#include "report_output/report_events.hpp"
#include "report_output/report_printer.hpp"

namespace keyrake::nsx {

// Why the walk of a tag stopped at a page, besides the walk's own reasons.
struct BranchPastEnd {
    std::uint32_t key_count;  // more entries than the page holds
};
struct LeafKeyFault {
    std::uint32_t entry;
    LeafFault fault;
};
struct KeysShortOfFreeArea {
    std::uint32_t end;        // where the last key ends
    std::uint32_t free_area;  // where the free area begins
};
struct ChildNotAPage {
    std::uint32_t child;
};

using NsxStopReason = std::variant<PageUnreadable, BranchPastEnd, LeafKeyFault, KeysShortOfFreeArea, ChildNotAPage,
                                   ChildOnPath, TooDeep, TooManyVisits, NoMemory>;

struct NsxStop {
    std::uint32_t page;
    NsxStopReason reason;
};

// A leaf key's lines from the end of its record number to its key, for a
// whole copy of the key before and for a raw tail.
inline constexpr FormatText WHOLE_COPY_COUNT_LINES = "\n    dup count %x\n    coding duplicate\n    key: '";
inline constexpr FormatText RAW_COUNT_LINES = "\n    dup count %x\n    coding raw\n    key: '";

class NsxTextReport {
public:
    NsxTextReport(OutputSink& sink, Delivery delivery) : printer_(sink, delivery) {}

    void header_unreadable(std::string_view path, OpenFailure why);
    void not_this_format(std::string_view path, std::string_view why, const FormatModule* looks_like);
    // No tag of the file has that name.
    void no_such_tag(std::string_view path, std::string_view tag, const NsxRootHeader& header);
    void root_header(const NsxRootHeader& header);
    void tag_head(const TagEntry& tag);
    void tag_unreadable(const TagEntry& tag);
    void tag_not_a_tag(const TagEntry& tag, std::string_view why);
    void tag_header(const NsxTagHeader& header);
    void page_head(std::uint32_t page, const NsxPage& node);
    void lower_child(std::uint32_t child);
    void branch_entry(const BranchEntry& entry, KeyType type);
    void free_area(std::uint16_t offset);
    void leaf_key(const LeafKey& key, std::span<const std::uint8_t> bytes, KeyType type);
    void page_end();
    // True when the report takes a page's lines through the *_in_blocks
    // events below, each a whole entry in one print with no delivery test:
    // when its text goes out in blocks and a key's text fits the 256-byte
    // conversion (a longer key size goes line by line, as to a terminal).
    bool takes_in_blocks(std::uint16_t key_size) const {
        return printer_.delivers_in_blocks() && key_size <= LONG_TEXT_WIDTH;
    }
    void page_head_in_blocks(std::uint32_t page, const NsxPage& node);
    void lower_child_in_blocks(std::uint32_t child);
    void branch_entry_in_blocks(const BranchEntry& entry, KeyType type);
    void free_area_in_blocks(std::uint16_t offset);
    void leaf_key_in_blocks(const LeafKey& key, std::span<const std::uint8_t> bytes, KeyType type);
    // Up to `count` keys of a leaf, each read from `reader` into `bytes` and
    // told as leaf_key_in_blocks tells it, in one loop; stops at the first
    // key that does not decode.
    LeafKeysTold leaf_keys_in_blocks(LeafReader& reader, std::uint32_t count, std::span<const std::uint8_t> bytes,
                                     KeyType type);
    void page_end_in_blocks();
    void walk_stopped(const NsxStop& stop);
    void complete();

    bool failed() const { return printer_.failed(); }
    void deliver() { printer_.deliver(); }
    std::uint64_t bytes_printed() const { return printer_.bytes_printed(); }

private:
    void key_lines(std::span<const std::uint8_t> key, KeyType type);
    LeafKeysTold text_leaf_keys_in_blocks(LeafReader& reader, std::uint32_t count, std::span<const std::uint8_t> bytes);
    template <std::size_t Words>
    LeafKeysTold short_text_keys_in_blocks(LeafReader& reader, std::uint32_t count,
                                           std::span<const std::uint8_t> bytes);
    template <FormatText Head, typename... Args>
    void entry_in_blocks(std::span<const std::uint8_t> key, KeyType type, const Args&... head);
    void credit_line();

    ReportPrinter printer_;
    // The lines between a short key's record number and its key, for each
    // duplicate count it can have, of each coding but the run-length one.
    CountTexts<WHOLE_COPY_COUNT_LINES, SHORT_KEY_MOST + 1, 1> whole_copy_counts_;
    CountTexts<RAW_COUNT_LINES, SHORT_KEY_MOST + 1, 1> raw_counts_;
};

}  // namespace keyrake::nsx
