// keyrake's run on an .nsx, told to a report of NsxTextReport's events: the
// root header and its tag list, then each tag (or the one --tag names): its
// header and its walk, and the line that says why a walk stopped. A tag
// whose walk stops does not keep the next from being told.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "formats/format_table.hpp"
#include "formats/nsx/nsx_header.hpp"
#include "formats/nsx/nsx_walk.hpp"
#include "index_format/index_file.hpp"
#include "main/run.hpp"
#include "page_walk/tree_walk.hpp"

namespace keyrake::nsx {

// The place in the list of the tag `name` names, any case.
inline std::optional<std::size_t> tag_place(const NsxRootHeader& header, std::string_view name) {
    const auto lower = [](std::uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c + 32) : c; };
    for (std::size_t i = 0; i < header.tags_listed(); ++i) {
        const std::span<const std::uint8_t> tag = area_text(header.tag(i).name);
        if (tag.size() != name.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < tag.size(); ++k) {
            same = same && lower(tag[k]) == lower(static_cast<std::uint8_t>(name[k]));
        }
        if (same) return i;
    }
    return std::nullopt;
}

// One tag: false when its header or its walk stopped short.
template <typename Report>
bool dump_tag(IndexFile& file, const TagEntry& tag, Report& report) {
    report.tag_head(tag);
    std::array<std::uint8_t, NSX_PAGE_SIZE> page;
    if (tag.header % NSX_PAGE_SIZE != 0) {
        report.tag_not_a_tag(tag, "its offset is not where a page starts");
        return false;
    }
    if (!read_tree_page<NSX_PAGE_SIZE>(file, tag.header, page)) {
        report.tag_unreadable(tag);
        return false;
    }
    const NsxTagHeader header = decode_tag_header(page);
    if (const auto fault = tag_header_fault(header)) {
        report.tag_not_a_tag(tag, *fault);
        return false;
    }
    report.tag_header(header);
    NsxPages<Report> pages(header, report);
    TreeWalk<NsxPages<Report>> walk(file, pages);
    const auto outcome = walk.walk(header.root);
    if (outcome.stop) report.walk_stopped(*outcome.stop);
    return outcome.complete();
}

// The exit status; the caller delivers the report.
template <typename Report>
int dump_nsx(std::string_view path, IndexFileSystem& files, Report& report,
             std::optional<std::string_view> only = std::nullopt) {
    const OpenResult opened = files.open(path);
    std::array<std::uint8_t, NSX_PAGE_SIZE> root_page;
    if (!opened.file || !read_tree_page<NSX_PAGE_SIZE>(*opened.file, 0, root_page)) {
        report.header_unreadable(path, opened.file ? OpenFailure::unreadable : opened.failure);
        return EXIT_ERROR;
    }
    const NsxRootHeader header = decode_root_header(root_page);
    if (const auto fault = root_header_fault(header)) {
        report.not_this_format(path, *fault, format_the_bytes_look_like(root_page));
        return EXIT_ERROR;
    }
    std::optional<std::size_t> chosen;
    if (only) {
        chosen = tag_place(header, *only);
        if (!chosen) {
            report.no_such_tag(path, *only, header);
            return EXIT_ERROR;
        }
    }
    report.root_header(header);
    bool complete = true;
    for (std::size_t i = 0; i < header.tags_listed(); ++i) {
        if (chosen && i != *chosen) continue;
        complete = dump_tag(*opened.file, header.tag(i), report) && complete;
        if (report.failed()) return EXIT_ERROR;
    }
    if (!complete) return EXIT_ERROR;
    report.complete();
    return EXIT_COMPLETE;
}

}  // namespace keyrake::nsx
