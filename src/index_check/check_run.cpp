#include "index_check/check_run.hpp"

#include <array>
#include <optional>
#include <string>

#include "file_kind/file_kind.hpp"
#include "index_check/header_notes.hpp"
#include "index_check/index_walk.hpp"
#include "index_check/json_form.hpp"
#include "index_check/key_order.hpp"
#include "index_check/output_buffer.hpp"
#include "index_check/text_form.hpp"
#include "index_format/index_header.hpp"

#ifndef KEYRAKE_VERSION
#define KEYRAKE_VERSION "unknown"
#endif

namespace keyrake::check {
namespace {

constexpr std::string_view USAGE = "usage: keyrake-check [--json] INDEX [TABLE]\n";
constexpr std::string_view HELP =
    "Checks a dBASE III index (.ndx) and, when its table (.dbf) is given too,\n"
    "that the index holds every record of the table under the right key.\n"
    "Prints each page, entry and record that is wrong, and why.\n"
    "\n"
    "  --json     one JSON object a line: every finding, then a summary\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "\n"
    "Exit status: 0 no damage found, 1 damage found, 2 could not check.\n";

struct Arguments {
    bool json = false, help = false, version = false, wrong = false;
    std::optional<std::string_view> index, table;
};

Arguments parse(std::span<const std::string_view> arguments) {
    Arguments a;
    bool options = true;
    for (const std::string_view arg : arguments) {
        if (options && arg == "--") {
            options = false;
        } else if (options && arg == "--json") {
            a.json = true;
        } else if (options && arg == "--help") {
            a.help = true;
        } else if (options && arg == "--version") {
            a.version = true;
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
    if (!a.index) a.wrong = true;
    return a;
}

void tell(OutputSink& trouble, const std::string& line) {
    const std::string text = std::string("keyrake-check: ") + line + "\n";
    trouble.write(std::span<const char>(text.data(), text.size()));
}

// Counts damage and notes on their way to the form.
class Tally final : public FindingSink {
public:
    explicit Tally(FindingSink& form) : form_(form) {}
    void found(const Finding& finding) override {
        ++(is_damage(finding.kind) ? damage : notes);
        form_.found(finding);
    }
    std::uint64_t damage = 0, notes = 0;

private:
    FindingSink& form_;
};

class TableLeaves final : public LeafEntries {
public:
    explicit TableLeaves(TableCheck& table) : table_(table) {}
    void leaf_entry(std::uint32_t page, std::uint32_t entry, std::uint32_t record,
                    std::span<const std::uint8_t> key) override {
        table_.leaf_entry(page, entry, record, key);
    }

private:
    TableCheck& table_;
};

// Why the keys were not compared, or "": an entry with no room for a key
// compares nothing, and an expression not evaluated nothing with the table.
std::string not_compared(const IndexHeader& header, const IndexKeys& keys, const TableCheck* table) {
    if (keys.kind == KeyKind::character && keys.key_length == 0) {
        return "entries " + std::to_string(header.entry_stride()) + " bytes apart hold no key bytes";
    }
    if (table && !table->compares_keys()) {
        return "the key expression is not evaluated (" + table->not_compared_reason() + ")";
    }
    return {};
}

std::string not_an_index(const std::string& path, FileKind kind) {
    return path + " is " + std::string(file_kind_name(kind)) + ", not an index";
}

// A file whose header page names a root page it does not hold, and whose
// bytes are plainly of another format, is no index. A damaged index whose
// root can be read is checked whatever its header looks like.
std::optional<FileKind> plainly_no_index(IndexFile& file, const IndexHeader& header,
                                         std::span<const std::uint8_t, PAGE_SIZE> header_page) {
    std::array<std::uint8_t, PAGE_SIZE> root;
    if (file.read_block(page_offset(header.root_page), root)) return std::nullopt;
    return recognize_file(header_page);
}

// The check itself, once the arguments are good.
int check(const Arguments& a, IndexFileSystem& indexes, TableFileSystem& tables, OutputBuffer& out,
          OutputSink& trouble) {
    const std::string index_path(*a.index);
    const OpenResult opened = indexes.open(*a.index);
    std::array<std::uint8_t, PAGE_SIZE> header_page;
    if (!opened.file || !opened.file->read_block(0, header_page)) {
        // Too short for an index: it may still be plainly something else.
        const std::size_t got = opened.file ? opened.file->read_start(header_page) : 0;
        if (const std::optional<FileKind> kind = recognize_file(std::span(header_page).first(got))) {
            tell(trouble, not_an_index(index_path, *kind));
            return CHECK_FAILED;
        }
        tell(trouble, index_path + (opened.failure == OpenFailure::stream_too_large
                                        ? ": the stream does not fit in memory"
                                        : ": cannot read the index's header page"));
        return CHECK_FAILED;
    }
    const IndexHeader header = decode_header(header_page);
    if (const std::optional<FileKind> kind = plainly_no_index(*opened.file, header, header_page)) {
        tell(trouble, not_an_index(index_path, *kind));
        return CHECK_FAILED;
    }
    const IndexKeys keys = index_keys(header);

    TextForm text(out);
    JsonForm json(out);
    FindingsForm& form = a.json ? static_cast<FindingsForm&>(json) : text;
    Tally tally(form);
    TextContext context{
        .kind = keys.kind, .stride = header.entry_stride(), .key_length = keys.key_length, .table_records = {}};

    std::optional<TableCheck> table;
    TableSource* table_source = nullptr;
    if (a.table) {
        table_source = tables.open(*a.table);
        if (!table_source) {
            const std::string why = tables.open_failure();
            tell(trouble, std::string(*a.table) + ": cannot open the table" + (why.empty() ? "" : ": " + why));
            out.discard();
            return CHECK_FAILED;
        }
        table.emplace(*table_source, keys, tally);
        if (table->open() != TableProblem::none) {
            tell(trouble, std::string(*a.table) + ": " + std::string(table->problem_detail()));
            out.discard();
            return CHECK_FAILED;
        }
        context.table_records = table->record_count();
    }
    text.set_context(context);
    const EntryKeys entry_keys(*opened.file, header.entry_stride(), keys.kind, keys.key_length);
    text.set_entry_keys(&entry_keys);

    // The file's size counts its pages, not the data it stores: a sparse
    // copy of an index checks as the dense one does.
    note_header(header, opened.file->file_pages(), tally);
    std::optional<TableLeaves> leaves;
    if (table) leaves.emplace(*table);
    IndexWalk walk(*opened.file, header, tally, leaves ? &*leaves : nullptr);
    if (!walk.reserve()) {
        tell(trouble, index_path + ": no memory for the map of the file's pages");
        out.discard();
        return CHECK_FAILED;
    }
    walk.walk();
    int status = CHECK_SOUND;
    if (table && !table->finish()) {
        const std::string why = table_source->read_failure();
        tell(trouble, std::string(*a.table) + ": a read of the table failed part way" + (why.empty() ? "" : ": " + why));
        status = CHECK_FAILED;
    }
    form.finish(CheckSummary{
        .index_path = *a.index,
        .table_path = a.table,
        .pages = walk.totals().pages,
        .entries = walk.totals().entries,
        .records = context.table_records,
        .damage = tally.damage,
        .notes = tally.notes,
        .not_compared = not_compared(header, keys, table ? &*table : nullptr),
    });
    if (status == CHECK_SOUND && tally.damage > 0) status = CHECK_DAMAGED;
    return status;
}

}  // namespace

int run_check(std::span<const std::string_view> arguments, IndexFileSystem& indexes, TableFileSystem& tables,
              OutputSink& out, OutputSink& trouble) {
    const Arguments a = parse(arguments);
    OutputBuffer buffer(out);
    int status = CHECK_SOUND;
    if (a.help) {
        buffer.put(USAGE);
        buffer.put(HELP);
    } else if (a.version) {
        buffer.put("keyrake-check " KEYRAKE_VERSION "\n");
    } else if (a.wrong) {
        tell(trouble, std::string(USAGE.substr(0, USAGE.size() - 1)) + " (--help for more)");
        return CHECK_FAILED;
    } else {
        status = check(a, indexes, tables, buffer, trouble);
    }
    return buffer.flush() ? status : CHECK_FAILED;
}

}  // namespace keyrake::check
