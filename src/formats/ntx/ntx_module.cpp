#include "formats/ntx/ntx_module.hpp"

#include <array>

#include "formats/format_table.hpp"
#include "formats/ntx/ntx_header.hpp"
#include "formats/ntx/ntx_report.hpp"
#include "formats/ntx/ntx_walk.hpp"
#include "main/run.hpp"

namespace keyrake {
namespace {

constexpr std::array<std::string_view, 1> EXTENSIONS = {".ntx"};

// The bytes of a page of `into.size()` bytes at 0.
bool read_header(IndexFile& file, std::span<std::uint8_t, ntx::NTX_PAGE_SIZE> into) {
    return read_tree_page<ntx::NTX_PAGE_SIZE>(file, 0, into);
}

int bid_ntx(std::span<const std::uint8_t> head) {
    if (head.size() < ntx::NTX_PAGE_SIZE) return 0;
    const ntx::NtxHeader h = ntx::decode_header(ntx::NtxPageBytes(head.first<ntx::NTX_PAGE_SIZE>()));
    if (ntx::header_fault(h)) return 0;
    int bid = 3;
    if (h.half_page == h.max_items / 2) ++bid;
    // Clipper's own signatures: 6, with bit 0 for a FOR condition; 3 of old.
    if ((h.signature & 0xFF) == 6 || (h.signature & 0xFF) == 7 || (h.signature & 0xFF) == 3) ++bid;
    if (h.free_page % ntx::NTX_PAGE_SIZE == 0) ++bid;
    return bid;
}

int dump_ntx(const DumpJob& job) {
    ntx::NtxTextReport report(job.out, job.delivery);
    const int status = [&] {
        const OpenResult opened = job.files.open(job.path);
        std::array<std::uint8_t, ntx::NTX_PAGE_SIZE> header_page;
        if (!opened.file || !read_header(*opened.file, header_page)) {
            report.header_unreadable(job.path, opened.file ? OpenFailure::unreadable : opened.failure);
            return EXIT_ERROR;
        }
        const ntx::NtxHeader header = ntx::decode_header(header_page);
        if (const auto fault = ntx::header_fault(header)) {
            report.not_this_format(job.path, *fault, format_the_bytes_look_like(header_page));
            return EXIT_ERROR;
        }
        report.header(header);
        ntx::NtxPages<ntx::NtxTextReport> pages(header, report);
        TreeWalk<ntx::NtxPages<ntx::NtxTextReport>> walk(*opened.file, pages);
        const auto outcome = walk.walk(header.root);
        if (outcome.stop) report.walk_stopped(*outcome.stop);
        if (!outcome.complete()) return EXIT_ERROR;
        report.complete();
        return EXIT_COMPLETE;
    }();
    report.deliver();
    return report.failed() ? EXIT_ERROR : status;
}

}  // namespace

const FormatModule NTX_FORMAT{
    .name = "ntx",
    .title = "a Clipper .ntx index",
    .maker = "Clipper (.ntx)",
    .extensions = EXTENSIONS,
    .bid = bid_ntx,
    .dump = dump_ntx,
};

}  // namespace keyrake
