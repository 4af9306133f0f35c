// keyrake's run on an .ntx, told to a report of NtxTextReport's events (or
// one that passes them on: the tests tell a sound page item by item
// through one): the header, the walk, and the line that says why it stopped.
#pragma once

#include <array>
#include <string_view>

#include "formats/format_table.hpp"
#include "formats/ntx/ntx_header.hpp"
#include "formats/ntx/ntx_walk.hpp"
#include "index_format/index_file.hpp"
#include "main/run.hpp"
#include "page_walk/tree_walk.hpp"

namespace keyrake::ntx {

// The exit status; the caller delivers the report.
template <typename Report>
int dump_ntx(std::string_view path, IndexFileSystem& files, Report& report) {
    const OpenResult opened = files.open(path);
    std::array<std::uint8_t, NTX_PAGE_SIZE> header_page;
    if (!opened.file || !read_tree_page<NTX_PAGE_SIZE>(*opened.file, 0, header_page)) {
        report.header_unreadable(path, opened.file ? OpenFailure::unreadable : opened.failure);
        return EXIT_ERROR;
    }
    const NtxHeader header = decode_header(header_page);
    if (const auto fault = header_fault(header)) {
        report.not_this_format(path, *fault, format_the_bytes_look_like(header_page));
        return EXIT_ERROR;
    }
    report.header(header);
    NtxPages<Report> pages(header, report);
    TreeWalk<NtxPages<Report>> walk(*opened.file, pages);
    const auto outcome = walk.walk(header.root);
    if (outcome.stop) report.walk_stopped(*outcome.stop);
    if (!outcome.complete()) return EXIT_ERROR;
    report.complete();
    return EXIT_COMPLETE;
}

}  // namespace keyrake::ntx
