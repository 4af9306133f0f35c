#include "main/run.hpp"

#include <optional>

#include "formats/format_table.hpp"
#include "formats/ndx/ndx_module.hpp"
#include "report_output/text_report.hpp"

namespace keyrake {
namespace {

constexpr std::string_view FORMAT_OPTION = "--format=";
constexpr std::string_view TAG_OPTION = "--tag=";

struct Chosen {
    const FormatModule* format = nullptr;
    std::string_view path;
    std::optional<std::string_view> tag;
};

// One argument is always a path, whatever it looks like, as it always was.
// More are options before it: --format=NAME, --tag NAME or --tag=NAME.
std::optional<Chosen> choose(std::span<const std::string_view> arguments) {
    if (arguments.size() == 1) return Chosen{&format_for_path(arguments[0]), arguments[0], std::nullopt};
    if (arguments.size() < 2) return std::nullopt;
    Chosen chosen;
    const std::size_t last = arguments.size() - 1;
    for (std::size_t i = 0; i < last; ++i) {
        const std::string_view arg = arguments[i];
        if (arg.starts_with(FORMAT_OPTION) && !chosen.format) {
            chosen.format = format_named(arg.substr(FORMAT_OPTION.size()));
            if (!chosen.format) return std::nullopt;
        } else if (arg == "--tag" && i + 1 < last && !chosen.tag) {
            chosen.tag = arguments[++i];
        } else if (arg.starts_with(TAG_OPTION) && !chosen.tag) {
            chosen.tag = arg.substr(TAG_OPTION.size());
        } else {
            return std::nullopt;
        }
    }
    if (chosen.tag && chosen.tag->empty()) return std::nullopt;
    chosen.path = arguments[last];
    if (!chosen.format) chosen.format = &format_for_path(chosen.path);
    return chosen;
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
    if (chosen->tag && !chosen->format->tagged) {
        // A file of one index has no tag to choose: say so rather than ignore the name.
        TextReport report(out, delivery);
        report.no_tags(chosen->path, chosen->format->title);
        report.deliver();
        return EXIT_ERROR;
    }
    return chosen->format->dump(DumpJob{chosen->path, files, out, delivery, chosen->tag});
}

}  // namespace keyrake
