#include "formats/cdx/cdx_module.hpp"

#include <array>

#include "formats/cdx/cdx_dump.hpp"
#include "formats/cdx/cdx_header.hpp"
#include "formats/cdx/cdx_report.hpp"
#include "formats/cdx/idx_classic.hpp"
#include "formats/report_job.hpp"

namespace keyrake {
namespace {

constexpr std::array<std::string_view, 2> CDX_EXTENSIONS = {".cdx", ".dcx"};
constexpr std::array<std::string_view, 1> IDX_EXTENSIONS = {".idx"};

// How plainly the head is a compact tag header's: a compound file's
// directory (key length 10, the compound bit) bids above a single tag.
int bid_compact(std::span<const std::uint8_t> head) {
    if (head.size() < cdx::CDX_HEADER_SIZE) return 0;
    const cdx::CdxHeader h = cdx::decode_header(cdx::CdxHeaderBytes(head.first<cdx::CDX_HEADER_SIZE>()));
    if (cdx::header_fault(h)) return 0;
    int bid = 3;
    if (h.free_list == 0 || h.free_list == -1 || h.free_list % 512 == 0) ++bid;
    if (h.signature <= 1) ++bid;
    if (h.key_length_in_pool >= 1 && h.for_length >= 1) ++bid;
    return bid;
}

int bid_cdx(std::span<const std::uint8_t> head) {
    const int bid = bid_compact(head);
    if (bid == 0) return 0;
    const cdx::CdxHeader h = cdx::decode_header(cdx::CdxHeaderBytes(head.first<cdx::CDX_HEADER_SIZE>()));
    return h.compound() && h.key_length == cdx::TAG_NAME_LENGTH ? bid + 2 : bid;
}

// How plainly the head is a non-compact .idx header's: the compact bit
// clear, a root and an end of file on node boundaries, the root inside.
int bid_classic(std::span<const std::uint8_t> head) {
    if (head.size() < cdx::CLASSIC_HEADER_SIZE) return 0;
    const cdx::ClassicHeader h = cdx::decode_classic_header(head.first<cdx::CLASSIC_HEADER_SIZE>());
    if (cdx::classic_header_fault(h)) return 0;
    if (h.end_of_file % cdx::CDX_NODE_SIZE != 0 || h.root >= h.end_of_file) return 0;
    if ((h.options & ~(cdx::option::unique | cdx::option::has_for)) != 0) return 0;
    int bid = 3;
    if (h.free_list == -1 || (h.free_list > 0 && h.free_list % 512 == 0)) ++bid;
    if (!h.key_expression.empty()) ++bid;
    return bid;
}

int bid_idx(std::span<const std::uint8_t> head) {
    if (head.size() > cdx::header_offset::options && !cdx::compact_options(head[cdx::header_offset::options])) {
        return bid_classic(head);
    }
    const int bid = bid_compact(head);
    if (bid == 0) return 0;
    const cdx::CdxHeader h = cdx::decode_header(cdx::CdxHeaderBytes(head.first<cdx::CDX_HEADER_SIZE>()));
    return h.compound() ? 0 : bid + 1;
}

int dump_cdx_job(const DumpJob& job) {
    return report_job<cdx::CdxTextReport>(job, [&](cdx::CdxTextReport& report) {
        return cdx::dump_cdx(job.path, job.files, job.tag, report);
    });
}

// The .idx extension covers the compact and the non-compact form.
int dump_idx_job(const DumpJob& job) {
    return report_job<cdx::CdxTextReport>(job, [&](cdx::CdxTextReport& report) {
        return cdx::dump_cdx(job.path, job.files, job.tag, report, true);
    });
}

}  // namespace

const FormatModule CDX_FORMAT{
    .name = "cdx",
    .title = "a FoxPro compound .cdx index",
    .maker = "FoxPro compound (.cdx, .dcx)",
    .extensions = CDX_EXTENSIONS,
    .bid = bid_cdx,
    .dump = dump_cdx_job,
    .tagged = true,
};

const FormatModule IDX_FORMAT{
    .name = "idx",
    .title = "a FoxPro .idx index",
    .maker = "FoxPro compact or FoxBASE/FoxPro 2.0 (.idx)",
    .extensions = IDX_EXTENSIONS,
    .bid = bid_idx,
    .dump = dump_idx_job,
};

}  // namespace keyrake
