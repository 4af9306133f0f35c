#include "main/run.hpp"

#include <array>
#include <cstdint>

#include "index_format/index_header.hpp"
#include "page_walk/page_walk.hpp"
#include "report_output/text_report.hpp"

namespace keyrake {

int run(std::span<const std::string_view> arguments, IndexFileSystem& files, ReportEvents& report) {
    if (arguments.size() != 1) {
        report.usage();
        return EXIT_ERROR;
    }
    const std::string_view path = arguments[0];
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

int run(std::span<const std::string_view> arguments, IndexFileSystem& files, OutputSink& out,
        Delivery delivery) {
    TextReport report(out, delivery);
    const int status = run(arguments, files, report);
    report.deliver();
    // A report that could not be written is no success.
    return report.failed() ? EXIT_ERROR : status;
}

}  // namespace keyrake
