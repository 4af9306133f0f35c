#include "formats/ntx/ntx_module.hpp"

#include <array>

#include "formats/ntx/ntx_dump.hpp"
#include "formats/ntx/ntx_header.hpp"
#include "formats/ntx/ntx_report.hpp"
#include "formats/report_job.hpp"

namespace keyrake {
namespace {

constexpr std::array<std::string_view, 1> EXTENSIONS = {".ntx"};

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

int dump_ntx_job(const DumpJob& job) {
    return report_job<ntx::NtxTextReport>(job, [&](ntx::NtxTextReport& report) {
        return ntx::dump_ntx(job.path, job.files, report);
    });
}

}  // namespace

const FormatModule NTX_FORMAT{
    .name = "ntx",
    .title = "a Clipper .ntx index",
    .maker = "Clipper (.ntx)",
    .extensions = EXTENSIONS,
    .bid = bid_ntx,
    .dump = dump_ntx_job,
};

}  // namespace keyrake
