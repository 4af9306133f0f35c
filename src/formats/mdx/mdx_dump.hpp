// keyrake's run on an .mdx, told to a report of MdxTextReport's events: the
// file header, the tag table, then each tag (or the one --tag names): its
// header and its tree. Damage anywhere ends the run with its one line.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <vector>

#include "formats/format_table.hpp"
#include "formats/mdx/mdx_header.hpp"
#include "formats/mdx/mdx_walk.hpp"
#include "index_format/index_file.hpp"
#include "main/run.hpp"
#include "page_walk/tree_walk.hpp"

namespace keyrake::mdx {

// Reads the file's first four pages, as many as there are, the rest zeros:
// the pages read, 0 when not even the first is there.
std::size_t read_head(IndexFile& file, std::array<std::uint8_t, HEAD_BYTES>& head);

// The place of the tag whose name is `name` in any case, or nothing.
std::optional<std::size_t> find_tag(std::span<const TagEntry> entries, std::string_view name);

// The entries of the tags in use, as many as the table holds.
std::vector<TagEntry> tag_entries(HeadBytes head, const MdxFileHeader& header);

// Walks one tag: false when damage ended it (told).
template <typename Report>
bool dump_tag(IndexFile& file, const MdxFileHeader& header, const TagEntry& entry, Report& report) {
    std::array<std::uint8_t, TAG_HEADER_BYTES> bytes;
    if (!file.read_block(std::uint64_t{entry.header_page} * MDX_PAGE, bytes)) {
        report.tag_header_unreadable(entry.header_page);
        return false;
    }
    const TagHeader tag = decode_tag_header(bytes);
    if (const auto fault = tag_header_fault(tag, header)) {
        report.tag_header_damaged(entry.header_page, *fault);
        return false;
    }
    report.tag_header(entry, tag);
    bool complete = false;
    with_block_size(header.block_bytes, [&]<std::size_t Size>() {
        MdxBlocks<Size, Report> blocks(tag, header.block_pages, report);
        TreeWalk<MdxBlocks<Size, Report>> walk(file, blocks);
        const auto outcome = walk.walk(tag.root);
        if (outcome.stop) report.walk_stopped(*outcome.stop);
        complete = outcome.complete();
    });
    return complete;
}

// The exit status; the caller delivers the report.
template <typename Report>
int dump_mdx(std::string_view path, IndexFileSystem& files, std::optional<std::string_view> only, Report& report) {
    const OpenResult opened = files.open(path);
    std::array<std::uint8_t, HEAD_BYTES> head{};
    const std::size_t pages = opened.file ? read_head(*opened.file, head) : 0;
    if (pages == 0) {
        report.header_unreadable(path, opened.file ? OpenFailure::unreadable : opened.failure);
        return EXIT_ERROR;
    }
    const MdxFileHeader header = decode_file_header(head);
    if (const auto fault = header_fault(header)) {
        report.not_this_format(path, *fault, format_the_bytes_look_like(std::span(head).first(pages * MDX_PAGE)));
        return EXIT_ERROR;
    }
    // The tag table runs into the fourth page.
    if (pages * MDX_PAGE < HEAD_BYTES) {
        report.header_unreadable(path, OpenFailure::unreadable);
        return EXIT_ERROR;
    }
    const std::vector<TagEntry> entries = tag_entries(head, header);
    std::optional<std::size_t> chosen;
    if (only) {
        chosen = find_tag(entries, *only);
        if (!chosen) {
            report.no_such_tag(*only, entries);
            return EXIT_ERROR;
        }
    }
    report.file_header(header);
    report.tag_table_head();
    for (std::size_t i = 0; i < entries.size(); ++i) report.tag_entry(i, entries[i]);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (chosen && i != *chosen) continue;
        if (!dump_tag(*opened.file, header, entries[i], report)) return EXIT_ERROR;
        if (report.failed()) return EXIT_ERROR;
    }
    report.complete();
    return EXIT_COMPLETE;
}

}  // namespace keyrake::mdx
