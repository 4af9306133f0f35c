#include "main/run.hpp"

#include <optional>

#include "formats/format_table.hpp"
#include "formats/ndx/ndx_module.hpp"
#include "report_output/text_report.hpp"

namespace keyrake {
namespace {

constexpr std::string_view FORMAT_OPTION = "--format=";

struct Chosen {
    const FormatModule* format;
    std::string_view path;
};

// One argument is always a path, whatever it looks like, as it always was.
std::optional<Chosen> choose(std::span<const std::string_view> arguments) {
    if (arguments.size() == 1) return Chosen{&format_for_path(arguments[0]), arguments[0]};
    if (arguments.size() == 2 && arguments[0].starts_with(FORMAT_OPTION)) {
        const FormatModule* format = format_named(arguments[0].substr(FORMAT_OPTION.size()));
        if (format) return Chosen{format, arguments[1]};
    }
    return std::nullopt;
}

}  // namespace

int run(std::span<const std::string_view> arguments, IndexFileSystem& files, ReportEvents& report) {
    if (arguments.size() != 1) {
        report.usage();
        return EXIT_ERROR;
    }
    return dump_ndx(arguments[0], files, report);
}

int run(std::span<const std::string_view> arguments, IndexFileSystem& files, OutputSink& out,
        Delivery delivery) {
    const std::optional<Chosen> chosen = choose(arguments);
    if (!chosen) {
        TextReport report(out, delivery);
        report.usage();
        report.deliver();
        return EXIT_ERROR;
    }
    return chosen->format->dump(DumpJob{chosen->path, files, out, delivery});
}

}  // namespace keyrake
