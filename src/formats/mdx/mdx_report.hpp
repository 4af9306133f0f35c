// keyrake's report of an .mdx, as text: the file header one field a line,
// the tag table with each tag's threads, then each tag: its header, then
// its blocks depth first. Lines end in CR LF, numbers are hexadecimal,
// blocks are named by their page numbers, as the file's pointers name them.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <variant>

#include "formats/format_module.hpp"
#include "formats/mdx/mdx_block.hpp"
#include "formats/mdx/mdx_header.hpp"
#include "report_output/report_events.hpp"
#include "report_output/report_printer.hpp"

namespace keyrake::mdx {

struct TooManyKeys {
    std::uint32_t key_count;  // above the tag header's maximum
    std::uint32_t max_keys;
};
struct ItemPastEnd {
    std::uint32_t item;  // the first item, or the tail, that runs past the block
};
struct ChildNotABlock {
    std::uint32_t child;  // a page no block starts at
};

using MdxStopReason = std::variant<PageUnreadable, TooManyKeys, ItemPastEnd, ChildNotABlock, ChildOnPath, TooDeep,
                                   TooManyVisits, NoMemory>;

struct MdxStop {
    std::uint32_t page;
    MdxStopReason reason;
};

class MdxTextReport {
public:
    MdxTextReport(OutputSink& sink, Delivery delivery) : printer_(sink, delivery) {}

    void header_unreadable(std::string_view path, OpenFailure why);
    void not_this_format(std::string_view path, std::string_view why, const FormatModule* looks_like);
    void file_header(const MdxFileHeader& header);
    void tag_table_head();
    void tag_entry(std::size_t place, const TagEntry& entry);
    // --tag NAME named no tag of the file: the names it has.
    void no_such_tag(std::string_view name, std::span<const TagEntry> entries);
    void tag_header_unreadable(std::uint32_t page);
    void tag_header_damaged(std::uint32_t page, std::string_view why);
    void tag_header(const TagEntry& entry, const TagHeader& tag);
    void block_head(std::uint32_t page, std::uint32_t key_count, std::uint32_t field4);
    void branch_item(const MdxItem& item, std::uint8_t key_type);
    void leaf_item(const MdxItem& item, std::uint8_t key_type);
    void last_child(std::uint32_t child);
    void leaf_end();
    void walk_stopped(const MdxStop& stop);
    void complete();

    // True when the report takes a block's lines through the *_in_blocks
    // events below, each a whole item in one print with no delivery test:
    // when its text goes out in blocks.
    bool takes_in_blocks() const { return printer_.delivers_in_blocks(); }
    void block_head_in_blocks(std::uint32_t page, std::uint32_t key_count, std::uint32_t field4);
    void branch_item_in_blocks(const MdxItem& item, std::uint8_t key_type);
    void leaf_item_in_blocks(const MdxItem& item, std::uint8_t key_type);
    // A block's items in one loop, each told as branch_item_in_blocks or
    // leaf_item_in_blocks tells it.
    void sound_items_in_blocks(const MdxSoundItems& items, bool branch, std::uint8_t key_type);
    void last_child_in_blocks(std::uint32_t child);
    void leaf_end_in_blocks();

    bool takes_sound_items() const { return false; }
    bool failed() const { return printer_.failed(); }
    void deliver() { printer_.deliver(); }
    std::uint64_t bytes_printed() const { return printer_.bytes_printed(); }

private:
    void key_lines(std::span<const std::uint8_t> key, std::uint8_t key_type);
    void text_items_in_blocks(const MdxSoundItems& items, bool branch);
    template <FormatText Head>
    void item_in_blocks(const MdxItem& item, std::uint8_t key_type);
    void credit_line();

    ReportPrinter printer_;
};

}  // namespace keyrake::mdx
