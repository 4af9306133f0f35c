// keyrake's run on a FoxPro compact index, told to a report of
// CdxTextReport's events: the file's header; for a compound file the tag
// directory's tree, then each tag it names (or the one --tag names): the
// tag's header and its tree; for a single-tag file its one tree. The first
// damage ends the run with the line that says why.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/cdx/cdx_header.hpp"
#include "formats/cdx/cdx_keys.hpp"
#include "formats/cdx/cdx_walk.hpp"
#include "formats/cdx/idx_classic_dump.hpp"
#include "formats/format_table.hpp"
#include "index_format/index_file.hpp"
#include "main/run.hpp"
#include "page_walk/tree_walk.hpp"

namespace keyrake::cdx {

// A tag's name as the directory holds it, its trailing blanks cut off.
inline std::span<const std::uint8_t> tag_name_text(const TagPlace& tag) {
    std::size_t n = tag.name.size();
    while (n > 0 && (tag.name[n - 1] == ' ' || tag.name[n - 1] == 0)) --n;
    return std::span<const std::uint8_t>(tag.name).first(n);
}

inline bool same_name_any_case(std::span<const std::uint8_t> a, std::string_view b) {
    const auto lower = [](unsigned char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

// A report that tells nothing: the directory read to find a tag by name.
struct NamesOnly {
    void node_head(std::uint32_t, const CdxNode&) {}
    void interior_entry(const InteriorEntry&, KeyType) {}
    void leaf_head(const LeafHead&) {}
    void leaf_entry(const LeafEntry&, KeyType) {}
    void directory_entry(const LeafEntry&) {}
    bool failed() const { return false; }
};

// Walks one tree under `root`; false when it stopped short.
template <typename Report>
bool walk_tree(IndexFile& file, std::uint32_t root, std::uint16_t key_length, KeyType type, Report& report,
               std::vector<TagPlace>* tags, std::uint64_t* visits = nullptr) {
    CdxPages<Report> pages(key_length, type, report, tags, visits);
    TreeWalk<CdxPages<Report>> walk(file, pages);
    const auto outcome = walk.walk(root);
    if (outcome.stop) report.walk_stopped(*outcome.stop);
    return outcome.complete();
}

// One tag: its header at `offset`, then its tree; false when it stopped short.
template <typename Report>
bool dump_tag(IndexFile& file, const TagPlace& tag, Report& report, std::uint64_t& visits) {
    report.tag_start(tag_name_text(tag), tag.header);
    std::array<std::uint8_t, CDX_HEADER_SIZE> bytes;
    if (tag.header % CDX_NODE_SIZE != 0 || !read_tree_page<CDX_HEADER_SIZE>(file, tag.header, bytes)) {
        report.tag_unreadable(tag.header);
        return false;
    }
    const CdxHeader header = decode_header(bytes);
    if (const auto fault = header_fault(header)) {
        report.tag_not_a_header(tag.header, *fault);
        return false;
    }
    report.header(header);
    return walk_tree(file, header.root, header.key_length, key_type_of(header.key_expression(), header.key_length),
                     report, nullptr, &visits);
}

// The exit status; the caller delivers the report. `classic`: a file whose
// options have the compact bit clear is read as a non-compact .idx.
template <typename Report>
int dump_cdx(std::string_view path, IndexFileSystem& files, std::optional<std::string_view> only, Report& report,
             bool classic = false) {
    const OpenResult opened = files.open(path);
    std::array<std::uint8_t, CDX_HEADER_SIZE> header_bytes;
    if (!opened.file || !read_tree_page<CDX_HEADER_SIZE>(*opened.file, 0, header_bytes)) {
        report.header_unreadable(path, opened.file ? OpenFailure::unreadable : opened.failure);
        return EXIT_ERROR;
    }
    if (classic && !compact_options(header_bytes[header_offset::options])) {
        return dump_classic_idx(path, *opened.file, only,
                                std::span<const std::uint8_t>(header_bytes).first<CLASSIC_HEADER_SIZE>(), report);
    }
    const CdxHeader header = decode_header(header_bytes);
    if (const auto fault = header_fault(header)) {
        report.not_this_format(path, *fault, format_the_bytes_look_like(header_bytes));
        return EXIT_ERROR;
    }
    IndexFile& file = *opened.file;
    if (!header.compound()) {
        if (only) {
            report.no_such_tag(path, *only, "none, it is a single index");
            return EXIT_ERROR;
        }
        report.header(header);
        if (!walk_tree(file, header.root, header.key_length,
                       key_type_of(header.key_expression(), header.key_length), report, nullptr)) {
            return EXIT_ERROR;
        }
        report.complete();
        return EXIT_COMPLETE;
    }
    std::vector<TagPlace> tags;
    std::optional<TagPlace> chosen;
    if (only) {
        // The directory is read first, quietly, to find the tag.
        NamesOnly quiet;
        CdxPages<NamesOnly> pages(header.key_length, KeyType::character, quiet, &tags);
        TreeWalk<CdxPages<NamesOnly>> walk(file, pages);
        (void)walk.walk(header.root);
        for (const TagPlace& tag : tags) {
            if (same_name_any_case(tag_name_text(tag), *only)) chosen = tag;
        }
        if (!chosen) {
            std::string list;
            for (const TagPlace& tag : tags) {
                const auto name = tag_name_text(tag);
                if (!list.empty()) list += ", ";
                list.append(reinterpret_cast<const char*>(name.data()), name.size());
            }
            report.no_such_tag(path, *only, list.empty() ? "none" : list);
            return EXIT_ERROR;
        }
        tags.clear();
    }
    report.header(header);
    report.directory_start();
    // Every node of the file once, over all its trees.
    std::uint64_t visits = file.stored_pages();
    if (!walk_tree(file, header.root, header.key_length, KeyType::character, report, &tags, &visits)) {
        return EXIT_ERROR;
    }
    if (chosen) {
        if (!dump_tag(file, *chosen, report, visits)) return EXIT_ERROR;
    } else {
        for (const TagPlace& tag : tags) {
            if (!dump_tag(file, tag, report, visits)) return EXIT_ERROR;
        }
    }
    report.complete();
    return EXIT_COMPLETE;
}

}  // namespace keyrake::cdx
