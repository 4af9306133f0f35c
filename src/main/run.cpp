#include "main/run.hpp"

#include <array>
#include <cstdint>

#include "index_format/index_header.hpp"
#include "main/header_report.hpp"
#include "page_walk/page_walk.hpp"
#include "page_walk/walk_messages.hpp"
#include "report_output/credit_line.hpp"

namespace keyrake {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

int report_index(std::span<const std::string_view> arguments, IndexFileSystem& files,
                 Report& report) {
    if (arguments.size() != 1) {
        report.print<"USAGE: keyrake file.ndx\n\n">();
        print_credit_line(report);
        return EXIT_ERROR;
    }
    const std::string_view path = arguments[0];
    const OpenResult opened = files.open(path);
    if (opened.failure == OpenFailure::stream_too_large) {
        report.print<"Error reading %s: the stream does not fit in memory\n">(bytes_of(path));
        print_credit_line(report);
        return EXIT_ERROR;
    }
    IndexFile* file = opened.file;
    std::array<std::uint8_t, PAGE_SIZE> header_page;
    if (!file || !file->read_block(0, header_page)) {
        report.print<"Error reading %s\n">(bytes_of(path));
        print_credit_line(report);
        return EXIT_ERROR;
    }
    const IndexHeader header = decode_header(header_page);
    print_header_report(report, header);

    PageWalk walk(*file, header, report);
    const WalkOutcome outcome = walk.dump_page(header.root_page);
    if (outcome.stop != WalkStop::complete) {
        print_walk_stop(report, outcome);
        return EXIT_ERROR;
    }
    print_credit_line(report);
    return EXIT_COMPLETE;
}

}  // namespace

int run(std::span<const std::string_view> arguments, IndexFileSystem& files, OutputSink& out,
        Delivery delivery) {
    Report report(out, delivery);
    const int status = report_index(arguments, files, report);
    report.deliver();
    // A report that could not be written is no success.
    return report.failed() ? EXIT_ERROR : status;
}

}  // namespace keyrake
