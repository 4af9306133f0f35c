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
#include "formats/format_table.hpp"
#include "formats/ntx/ntx_check.hpp"
#include "formats/ntx/ntx_header.hpp"
#include "index_check/entry_keys.hpp"
#include "index_format/index_header.hpp"
#include "page_walk/tree_walk.hpp"

#ifndef KEYRAKE_VERSION
#define KEYRAKE_VERSION "unknown"
#endif

namespace keyrake::check {
namespace {

constexpr std::string_view USAGE = "usage: keyrake-check [--json] INDEX [TABLE]\n";
constexpr std::string_view HELP =
    "Checks a dBASE III (.ndx) or Clipper (.ntx) index and, when its table (.dbf)\n"
    "is given too, that the index holds every record of the table under the right key.\n"
    "Prints each page, entry and record that is wrong, and why.\n"
    "\n"
    "  --json     one JSON object a line: every finding, then a summary\n"
    "  --format=NAME  read the index as NAME (ndx, ntx), whatever its name\n"
    "  --help     this text\n"
    "  --version  the version\n"
    "\n"
    "Exit status: 0 no damage found, 1 damage found, 2 could not check.\n";

struct Arguments {
    bool json = false, help = false, version = false, wrong = false;
    std::optional<std::string_view> index, table;
    const FormatModule* format = nullptr;  // as --format=NAME chose it; else by the index's name
};

constexpr std::string_view FORMAT_OPTION = "--format=";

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

std::string not_an_index(const std::string& path, FileKind kind) {
    return path + " is " + std::string(file_kind_name(kind)) + ", not an index";
}

// A file whose header page names a root page it does not hold, and whose
// bytes are plainly of another format, is no index. A damaged index whose
// root can be read is checked whatever its header looks like.
std::optional<FileKind> plainly_no_index_at(IndexFile& file, const IndexHeader& header,
                                            std::span<const std::uint8_t, PAGE_SIZE> header_page) {
    std::array<std::uint8_t, PAGE_SIZE> root;
    if (file.read_block(page_offset(header.root_page), root)) return std::nullopt;
    return recognize_file(header_page);
}

// What the check needs of an .ndx index.
class NdxSide {
public:
    explicit NdxSide(IndexFile& file) : file_(file) {}
    bool read_header() {
        if (!file_.read_block(0, header_page_)) return false;
        header_ = decode_header(header_page_);
        keys_ = index_keys(*header_);
        entry_keys_.emplace(file_, header_->entry_stride(), keys_.kind, keys_.key_length);
        return true;
    }
    std::optional<FileKind> plainly_no_index() const { return plainly_no_index_at(file_, *header_, header_page_); }
    std::optional<std::string> refusal() const { return std::nullopt; }
    const IndexKeys& keys() const { return keys_; }
    std::uint16_t stride() const { return header_->entry_stride(); }
    const EntryKeys* entry_keys() const { return &*entry_keys_; }
    // The file's size counts its pages, not the data it stores: a sparse
    // copy of an index checks as the dense one does.
    void note_header(FindingSink& findings) const { check::note_header(*header_, file_.file_pages(), findings); }
    IndexWalk walk(FindingSink& findings, LeafEntries* leaves) const {
        return IndexWalk(file_, *header_, findings, leaves);
    }

private:
    IndexFile& file_;
    std::array<std::uint8_t, PAGE_SIZE> header_page_;
    std::optional<IndexHeader> header_;
    IndexKeys keys_{};
    std::optional<EntryKeys> entry_keys_;
};

// What the check needs of a Clipper .ntx index.
class NtxSide {
public:
    explicit NtxSide(IndexFile& file) : file_(file) {}
    bool read_header() {
        if (!read_tree_page<ntx::NTX_PAGE_SIZE>(file_, 0, header_page_)) return false;
        header_ = ntx::decode_header(header_page_);
        keys_ = IndexKeys{
            .kind = KeyKind::character,
            .key_length = header_->key_length,
            .unique = header_->unique != 0,
            .expression = ntx::area_text(header_->key_expression),
            .encoding = KeyEncoding::text,
            .decimals = header_->key_decimals,
            .condition = ntx::area_text(header_->for_expression),
        };
        return true;
    }
    // Header fields no .ntx can have, in bytes plainly of another format.
    std::optional<FileKind> plainly_no_index() const {
        if (!ntx::header_fault(*header_)) return std::nullopt;
        return recognize_file(std::span<const std::uint8_t>(header_page_).first(PAGE_SIZE));
    }
    std::optional<std::string> refusal() const {
        const auto fault = ntx::header_fault(*header_);
        if (!fault) return std::nullopt;
        const FormatModule* like = format_the_bytes_look_like(header_page_);
        return std::string("not a Clipper .ntx index: ") + std::string(*fault) + "; its bytes look like " +
               std::string(like ? like->title : "no index keyrake reads");
    }
    const IndexKeys& keys() const { return keys_; }
    std::uint16_t stride() const { return header_->item_size; }
    const EntryKeys* entry_keys() const { return nullptr; }
    void note_header(FindingSink& findings) const { ntx::note_ntx_header(*header_, findings); }
    ntx::NtxCheckWalk walk(FindingSink& findings, LeafEntries* leaves) const {
        return ntx::NtxCheckWalk(file_, *header_, findings, leaves);
    }

private:
    IndexFile& file_;
    std::array<std::uint8_t, ntx::NTX_PAGE_SIZE> header_page_;
    std::optional<ntx::NtxHeader> header_;
    IndexKeys keys_{};
};

// Why the keys were not compared, or "": an entry with no room for a key
// compares nothing, and an expression not evaluated nothing with the table.
std::string not_compared(std::uint16_t stride, const IndexKeys& keys, const TableCheck* table) {
    if (keys.kind == KeyKind::character && keys.key_length == 0) {
        return "entries " + std::to_string(stride) + " bytes apart hold no key bytes";
    }
    if (table && !table->compares_keys()) {
        return "the key expression is not evaluated (" + table->not_compared_reason() + ")";
    }
    return {};
}

// The check itself, once the arguments are good and the format chosen.
template <typename Side>
int check(const Arguments& a, IndexFileSystem& indexes, TableFileSystem& tables, OutputBuffer& out,
          OutputSink& trouble) {
    const std::string index_path(*a.index);
    const OpenResult opened = indexes.open(*a.index);
    std::optional<Side> side;
    if (opened.file) side.emplace(*opened.file);
    if (!side || !side->read_header()) {
        // Too short for an index: it may still be plainly something else.
        std::array<std::uint8_t, PAGE_SIZE> start{};
        const std::size_t got = opened.file ? opened.file->read_start(start) : 0;
        if (const std::optional<FileKind> kind = recognize_file(std::span(start).first(got))) {
            tell(trouble, not_an_index(index_path, *kind));
            return CHECK_FAILED;
        }
        tell(trouble, index_path + (opened.failure == OpenFailure::stream_too_large
                                        ? ": the stream does not fit in memory"
                                        : ": cannot read the index's header page"));
        return CHECK_FAILED;
    }
    if (const std::optional<FileKind> kind = side->plainly_no_index()) {
        tell(trouble, not_an_index(index_path, *kind));
        return CHECK_FAILED;
    }
    if (const auto refusal = side->refusal()) {
        tell(trouble, index_path + ": " + *refusal);
        return CHECK_FAILED;
    }
    const IndexKeys& keys = side->keys();

    TextForm text(out);
    JsonForm json(out);
    FindingsForm& form = a.json ? static_cast<FindingsForm&>(json) : text;
    Tally tally(form);
    TextContext context{.kind = keys.kind, .stride = side->stride(), .key_length = keys.key_length, .table_records = {}};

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
    text.set_entry_keys(side->entry_keys());

    side->note_header(tally);
    std::optional<TableLeaves> leaves;
    if (table) leaves.emplace(*table);
    auto walk = side->walk(tally, leaves ? &*leaves : nullptr);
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
        .not_compared = not_compared(side->stride(), keys, table ? &*table : nullptr),
    });
    if (status == CHECK_SOUND && tally.damage > 0) status = CHECK_DAMAGED;
    return status;
}

// The formats keyrake-check reads, by the name the table of formats gives them.
struct FormatCheck {
    std::string_view name;
    int (*check)(const Arguments&, IndexFileSystem&, TableFileSystem&, OutputBuffer&, OutputSink&);
};
constexpr FormatCheck FORMAT_CHECKS[] = {{"ndx", check<NdxSide>}, {"ntx", check<NtxSide>}};

int check_chosen(const Arguments& a, IndexFileSystem& indexes, TableFileSystem& tables, OutputBuffer& out,
                 OutputSink& trouble) {
    const FormatModule& format = a.format ? *a.format : format_for_path(*a.index);
    for (const FormatCheck& each : FORMAT_CHECKS) {
        if (each.name == format.name) return each.check(a, indexes, tables, out, trouble);
    }
    tell(trouble, std::string(*a.index) + ": keyrake-check does not check " + std::string(format.title) + "es yet");
    return CHECK_FAILED;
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
        status = check_chosen(a, indexes, tables, buffer, trouble);
    }
    return buffer.flush() ? status : CHECK_FAILED;
}

}  // namespace keyrake::check
