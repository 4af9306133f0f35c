#include "formats/ndx/ndx_module.hpp"

#include <array>

#include "index_format/byte_order.hpp"
#include "index_format/index_header.hpp"
#include "formats/report_job.hpp"
#include "main/run.hpp"
#include "page_walk/page_walk.hpp"
#include "report_output/text_report.hpp"

namespace keyrake {
namespace {

constexpr std::array<std::string_view, 1> EXTENSIONS = {".ndx"};

// Any 512 bytes read as an .ndx; these say how well its fields agree.
int bid_ndx(std::span<const std::uint8_t> head) {
    if (head.size() < PAGE_SIZE) return 0;
    const IndexHeader h = decode_header(PageBytes(head.first<PAGE_SIZE>()));
    const std::uint64_t stride = h.entry_stride();
    const bool entries_fit = stride >= std::uint64_t{h.key_length} + 8 && stride < PAGE_SIZE;
    const bool root_inside = h.root_page > 0 && h.root_page < h.total_pages;
    if (!entries_fit || !root_inside) return 0;
    int bid = 2;
    if (h.max_keys > 0 && 4 + std::uint64_t{h.max_keys} * stride + 4 <= PAGE_SIZE) ++bid;
    if (h.key_type <= 1) ++bid;
    return bid;
}

int dump_ndx_job(const DumpJob& job) {
    return report_job<TextReport>(job, [&](TextReport& report) {
        return dump_ndx(job.path, job.files, report);
    });
}

}  // namespace

const FormatModule NDX_FORMAT{
    .name = "ndx",
    .title = "a dBASE III .ndx index",
    .maker = "dBASE III (.ndx)",
    .extensions = EXTENSIONS,
    .bid = bid_ndx,
    .dump = dump_ndx_job,
};

int dump_ndx(std::string_view path, IndexFileSystem& files, ReportEvents& report) {
    const OpenResult opened = files.open(path);
    std::array<std::uint8_t, PAGE_SIZE> header_page;
    if (!opened.file || !opened.file->read_block(0, header_page)) {
        // An open file whose header page cannot be read is unreadable too.
        report.header_unreadable(path, opened.file ? OpenFailure::unreadable : opened.failure);
        return EXIT_ERROR;
    }
    const IndexHeader header = decode_header(header_page);
    report.header(header);

    PageWalk walk(*opened.file, header, report);
    const WalkOutcome outcome = walk.dump_page(header.root_page);
    if (outcome.stop) report.walk_stopped(*outcome.stop);
    if (!outcome.complete()) return EXIT_ERROR;
    report.complete();
    return EXIT_COMPLETE;
}

}  // namespace keyrake
