// The check of one index, whatever its format: the header, the table's
// opening, the walk and the summary, in that order. A format's check entry
// instantiates it with its side, a class with
//   explicit Side(IndexFile&);
//   bool read_header();                          // false: no header page
//   std::optional<FileKind> plainly_no_index() const;
//   std::optional<std::string> refusal() const;  // why it is not this format
//   std::string rebuild(const CheckJob&) const;  // how to rebuild it, for the advice
//   const IndexKeys& keys() const;
//   std::uint16_t stride() const;                // bytes from entry to entry
//   const EntryKeys* entry_keys() const;         // keys read again for the text form
//   void note_header(FindingSink&) const;
//   std::uint32_t root() const;
//   CheckWalk<Layout> walk(FindingSink&, LeafEntries*) const;
#pragma once

#include <array>
#include <optional>
#include <string>

#include "file_kind/file_kind.hpp"
#include "index_check/check_job.hpp"
#include "index_check/check_walk.hpp"
#include "index_check/json_form.hpp"
#include "index_check/table_check.hpp"
#include "index_check/text_form.hpp"

namespace keyrake::check {

// A line on the trouble sink: "keyrake-check: " `line` LF.
void tell(OutputSink& trouble, const std::string& line);

// "PATH is KIND, not an index".
std::string not_an_index(const std::string& path, FileKind kind);

// Why the keys were not compared, or "": an entry with no room for a key
// compares nothing, and an expression not evaluated nothing with the table.
std::string not_compared(std::uint16_t stride, const IndexKeys& keys, const TableCheck* table);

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

template <typename Side>
int check_index(const CheckJob& job) {
    const std::string index_path(job.index);
    const OpenResult opened = job.indexes.open(job.index);
    std::optional<Side> side;
    if (opened.file) side.emplace(*opened.file);
    if (!side || !side->read_header()) {
        // Too short for an index: it may still be plainly something else.
        std::array<std::uint8_t, PAGE_SIZE> start{};
        const std::size_t got = opened.file ? opened.file->read_start(start) : 0;
        if (const std::optional<FileKind> kind = recognize_file(std::span(start).first(got))) {
            tell(job.trouble, not_an_index(index_path, *kind));
            return CHECK_FAILED;
        }
        tell(job.trouble, index_path + (opened.failure == OpenFailure::stream_too_large
                                            ? ": the stream does not fit in memory"
                                            : ": cannot read the index's header page"));
        return CHECK_FAILED;
    }
    if (const std::optional<FileKind> kind = side->plainly_no_index()) {
        tell(job.trouble, not_an_index(index_path, *kind));
        return CHECK_FAILED;
    }
    if (const auto refusal = side->refusal()) {
        tell(job.trouble, index_path + ": " + *refusal);
        return CHECK_FAILED;
    }
    const IndexKeys& keys = side->keys();
    OutputBuffer& out = job.out;

    TextForm text(out);
    JsonForm json(out);
    FindingsForm& form = job.json ? static_cast<FindingsForm&>(json) : text;
    TextContext context{.kind = keys.kind, .stride = side->stride(), .key_length = keys.key_length, .table_records = {}};
    WatchedSink watched(form, job.watcher, context, side->entry_keys());
    Tally tally(watched);

    std::optional<TableCheck> table;
    TableSource* table_source = nullptr;
    if (job.table) {
        table_source = job.tables.open(*job.table);
        if (!table_source) {
            const std::string why = job.tables.open_failure();
            tell(job.trouble, std::string(*job.table) + ": cannot open the table" + (why.empty() ? "" : ": " + why));
            out.discard();
            return CHECK_FAILED;
        }
        table.emplace(*table_source, keys, tally);
        if (table->open() != TableProblem::none) {
            tell(job.trouble, std::string(*job.table) + ": " + std::string(table->problem_detail()));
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
        tell(job.trouble, index_path + ": no memory for the map of the file's pages");
        out.discard();
        return CHECK_FAILED;
    }
    walk.walk(side->root());
    int status = CHECK_SOUND;
    if (table && !table->finish()) {
        const std::string why = table_source->read_failure();
        tell(job.trouble,
             std::string(*job.table) + ": a read of the table failed part way" + (why.empty() ? "" : ": " + why));
        status = CHECK_FAILED;
    }
    form.finish(CheckSummary{
        .index_path = job.index,
        .table_path = job.table,
        .pages = walk.totals().pages,
        .entries = walk.totals().entries,
        .records = context.table_records,
        .damage = tally.damage,
        .notes = tally.notes,
        .not_compared = not_compared(side->stride(), keys, table ? &*table : nullptr),
        .rebuild = side->rebuild(job),
    });
    if (status == CHECK_SOUND && tally.damage > 0) status = CHECK_DAMAGED;
    return status;
}

}  // namespace keyrake::check
