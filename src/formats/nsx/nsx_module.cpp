#include "formats/nsx/nsx_module.hpp"

#include <array>

#include "formats/nsx/nsx_dump.hpp"
#include "formats/nsx/nsx_header.hpp"
#include "formats/nsx/nsx_report.hpp"
#include "formats/report_job.hpp"

namespace keyrake {
namespace {

constexpr std::array<std::string_view, 1> EXTENSIONS = {".nsx"};

int bid_nsx(std::span<const std::uint8_t> head) {
    if (head.size() < nsx::NSX_PAGE_SIZE) return 0;
    const nsx::NsxRootHeader h = nsx::decode_root_header(nsx::NsxPageBytes(head.first<nsx::NSX_PAGE_SIZE>()));
    if (nsx::root_header_fault(h)) return 0;
    int bid = 3;
    if (h.flags == 0) ++bid;
    if (h.file_size % nsx::NSX_PAGE_SIZE == 0 && h.file_size > 0) ++bid;
    if (h.free_page == nsx::NO_FREE_PAGE || h.free_page % nsx::NSX_PAGE_SIZE == 0) ++bid;
    bool tags_at_pages = h.tag_count > 0;
    for (std::size_t i = 0; i < h.tags_listed(); ++i) {
        tags_at_pages = tags_at_pages && h.tag(i).header % nsx::NSX_PAGE_SIZE == 0 && h.tag(i).header != 0;
    }
    if (tags_at_pages) bid += 2;
    return bid;
}

int dump_nsx_job(const DumpJob& job) {
    return report_job<nsx::NsxTextReport>(job, [&](nsx::NsxTextReport& report) {
        return nsx::dump_nsx(job.path, job.files, report, job.tag);
    });
}

}  // namespace

const FormatModule NSX_FORMAT{
    .name = "nsx",
    .title = "a SIx .nsx index",
    .maker = "SIx / Harbour (.nsx)",
    .extensions = EXTENSIONS,
    .bid = bid_nsx,
    .dump = dump_nsx_job,
    .tagged = true,
};

}  // namespace keyrake
