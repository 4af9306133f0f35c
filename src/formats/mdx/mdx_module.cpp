#include "formats/mdx/mdx_module.hpp"

#include <array>
#include <cstring>

#include "formats/mdx/mdx_dump.hpp"
#include "formats/mdx/mdx_header.hpp"
#include "formats/mdx/mdx_report.hpp"
#include "formats/report_job.hpp"

namespace keyrake {
namespace mdx {

std::size_t read_head(IndexFile& file, std::array<std::uint8_t, HEAD_BYTES>& head) {
    std::size_t pages = 0;
    for (std::size_t at = 0; at < HEAD_BYTES; at += MDX_PAGE, ++pages) {
        if (!file.read_block(at, std::span<std::uint8_t, PAGE_SIZE>(head.data() + at, PAGE_SIZE))) break;
    }
    return pages;
}

std::vector<TagEntry> tag_entries(HeadBytes head, const MdxFileHeader& header) {
    std::vector<TagEntry> entries;
    const std::size_t count = std::min<std::size_t>(header.tags, MOST_TAGS);
    entries.reserve(count);
    for (std::size_t i = 0; i < count; ++i) entries.push_back(decode_tag_entry(head, i));
    return entries;
}

std::optional<std::size_t> find_tag(std::span<const TagEntry> entries, std::string_view name) {
    const auto lower = [](std::uint8_t c) { return c >= 'A' && c <= 'Z' ? static_cast<std::uint8_t>(c + 32) : c; };
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto tag = name_text(entries[i].name);
        if (tag.size() != name.size()) continue;
        bool same = true;
        for (std::size_t k = 0; k < tag.size() && same; ++k) {
            same = lower(tag[k]) == lower(static_cast<std::uint8_t>(name[k]));
        }
        if (same) return i;
    }
    return std::nullopt;
}

}  // namespace mdx

namespace {

constexpr std::array<std::string_view, 1> EXTENSIONS = {".mdx"};

int bid_mdx(std::span<const std::uint8_t> head) {
    if (head.size() < 48) return 0;
    std::array<std::uint8_t, mdx::HEAD_BYTES> bytes{};
    std::memcpy(bytes.data(), head.data(), std::min(head.size(), bytes.size()));
    const mdx::MdxFileHeader h = mdx::decode_file_header(bytes);
    if (mdx::header_fault(h)) return 0;
    int bid = 3;
    if (h.production == 1) ++bid;
    if (h.tag_slots == 48) ++bid;
    if (h.block_bytes == 1024) ++bid;
    return bid;
}

int dump_mdx_job(const DumpJob& job) {
    return report_job<mdx::MdxTextReport>(job, [&](mdx::MdxTextReport& report) {
        return mdx::dump_mdx(job.path, job.files, job.tag, report);
    });
}

}  // namespace

const FormatModule MDX_FORMAT{
    .name = "mdx",
    .title = "a dBASE IV .mdx index",
    .maker = "dBASE IV (.mdx)",
    .extensions = EXTENSIONS,
    .bid = bid_mdx,
    .dump = dump_mdx_job,
    .tagged = true,
};

}  // namespace keyrake
