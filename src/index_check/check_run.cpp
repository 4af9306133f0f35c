#include "index_check/check_run.hpp"

#include <array>
#include <optional>
#include <string>

#include "formats/format_table.hpp"
#include "index_check/check_index.hpp"
#include "index_check/check_job.hpp"
#include "index_check/output_buffer.hpp"

#ifndef KEYRAKE_VERSION
#define KEYRAKE_VERSION "unknown"
#endif

namespace keyrake::check {
namespace {

constexpr std::string_view USAGE = "usage: keyrake-check [--json] INDEX [TABLE]\n";
// The help text, its formats as the table of formats lists them.
std::string help() {
    std::string makers, names;
    const auto all = formats();
    for (std::size_t i = 0; i < all.size(); ++i) {
        makers += std::string(i == 0 ? "" : (i + 1 == all.size() ? " or " : ", ")) + std::string(all[i]->maker);
        names += std::string(i == 0 ? "" : ", ") + std::string(all[i]->name);
    }
    return "Checks a " + makers + " index and, when its table (.dbf)\n"
           "is given too, that the index holds every record of the table under the right key.\n"
           "Prints each page, entry and record that is wrong, and why.\n"
           "\n"
           "  --json     one JSON object a line: every finding, then a summary\n"
           "  --format=NAME  read the index as NAME (" + names + "), whatever its name\n"
           "  --tag NAME  check only the tag NAME of a file of many tags\n"
           "  --help     this text\n"
           "  --version  the version\n"
           "\n"
           "Exit status: 0 no damage found, 1 damage found, 2 could not check.\n";
}

struct Arguments {
    bool json = false, help = false, version = false, wrong = false;
    std::optional<std::string_view> index, table, tag;
    bool tag_next = false;  // the argument after --tag is its name
    const FormatModule* format = nullptr;  // as --format=NAME chose it; else by the index's name
};

constexpr std::string_view FORMAT_OPTION = "--format=";
constexpr std::string_view TAG_OPTION = "--tag=";

Arguments parse(std::span<const std::string_view> arguments) {
    Arguments a;
    bool options = true;
    for (const std::string_view arg : arguments) {
        if (a.tag_next) {
            a.tag = arg;
            a.tag_next = false;
        } else if (options && arg == "--tag") {
            a.tag_next = true;
        } else if (options && arg.starts_with(TAG_OPTION)) {
            a.tag = arg.substr(TAG_OPTION.size());
        } else if (options && arg == "--") {
            options = false;
        } else if (options && arg == "--json") {
            a.json = true;
        } else if (options && arg == "--help") {
            a.help = true;
        } else if (options && arg == "--version") {
            a.version = true;
        } else if (options && arg.starts_with(FORMAT_OPTION)) {
            a.format = format_named(arg.substr(FORMAT_OPTION.size()));
            if (!a.format) a.wrong = true;
        } else if (options && arg.size() > 1 && arg[0] == '-') {
            a.wrong = true;
        } else if (!a.index) {
            a.index = arg;
        } else if (!a.table) {
            a.table = arg;
        } else {
            a.wrong = true;
        }
    }
    if (!a.index || a.tag_next || (a.tag && a.tag->empty())) a.wrong = true;
    return a;
}

int check_chosen(const Arguments& a, IndexFileSystem& indexes, TableFileSystem& tables, OutputBuffer& out,
                 OutputSink& trouble, FindingWatcher* watcher) {
    const FormatModule& format = a.format ? *a.format : format_for_path(*a.index);
    const FormatCheck* check = format_check(format);
    if (!check) {
        tell(trouble, std::string(*a.index) + ": keyrake-check does not check " + std::string(format.title) + "es yet");
        return CHECK_FAILED;
    }
    if (a.tag && !format.tagged) {
        tell(trouble, std::string(*a.index) + ": " + std::string(format.title) + " holds one index and no tags");
        return CHECK_FAILED;
    }
    return check->check(CheckJob{
        .json = a.json,
        .index = *a.index,
        .table = a.table,
        .tag = a.tag,
        .indexes = indexes,
        .tables = tables,
        .out = out,
        .trouble = trouble,
        .watcher = watcher,
    });
}

}  // namespace

int run_check(std::span<const std::string_view> arguments, IndexFileSystem& indexes, TableFileSystem& tables,
              OutputSink& out, OutputSink& trouble, FindingWatcher* watcher) {
    const Arguments a = parse(arguments);
    OutputBuffer buffer(out);
    int status = CHECK_SOUND;
    if (a.help) {
        buffer.put(USAGE);
        buffer.put(help());
    } else if (a.version) {
        buffer.put("keyrake-check " KEYRAKE_VERSION "\n");
    } else if (a.wrong) {
        tell(trouble, std::string(USAGE.substr(0, USAGE.size() - 1)) + " (--help for more)");
        return CHECK_FAILED;
    } else {
        status = check_chosen(a, indexes, tables, buffer, trouble, watcher);
    }
    return buffer.flush() ? status : CHECK_FAILED;
}

}  // namespace keyrake::check
