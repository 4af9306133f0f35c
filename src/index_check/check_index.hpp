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
//
// A file of many tags (check_tagged) has a file side with the first five of
// these (and, if it wants the job, a constructor Side(IndexFile&, const
// CheckJob&), preferred when present) and
//   std::size_t tag_count() const;
//   std::string tag_name(std::size_t) const;
//   std::string tag_expression(std::size_t) const;
//   void note_file(FindingSink&) const;           // the file's own damage, before any tag
//   using TagSide = ...;
//   bool tag(std::size_t, FindingSink&, std::optional<TagSide>&) const;  // false: its damage told
//   void after_tags(FindingSink&) const;          // optional: after every tag's walk, untagged
// where a TagSide, made in place, has the rest, from keys() on, for that
// tag's tree.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <type_traits>

#include "file_kind/file_kind.hpp"
#include "index_check/check_job.hpp"
#include "index_check/check_walk.hpp"
#include "index_check/finding_watcher.hpp"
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

// Stamps each finding with the tag it concerns, on its way to the tally.
class TagStamp final : public FindingSink {
public:
    TagStamp(FindingSink& next, std::string tag) : next_(next), tag_(std::move(tag)) {}
    void found(const Finding& finding) override {
        Finding stamped = finding;
        stamped.tag = tag_;
        next_.found(stamped);
    }

private:
    FindingSink& next_;
    std::string tag_;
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

// The walk's findings, each after the entries the record checks still hold
// back: the findings of both go out in walk order.
class SettledFirst final : public FindingSink {
public:
    SettledFirst(TableCheck& table, FindingSink& next) : table_(table), next_(next) {}
    void found(const Finding& finding) override {
        table_.settle_entries();
        next_.found(finding);
    }

private:
    TableCheck& table_;
    FindingSink& next_;
};

// The index file opened into `opened` and its header read into `side` as
// `Side` reads it, both in place: a side's keys point into its own bytes.
// False when the run ends here, the reason told on the trouble sink.
template <typename Side>
bool open_index(const CheckJob& job, std::optional<OpenResult>& opened, std::optional<Side>& side) {
    const std::string index_path(job.index);
    opened.emplace(job.indexes.open(job.index));
    if (opened->file) {
        // A side that reads the job too (the table's fields decide how a
        // tag's keys read) is given it.
        if constexpr (std::is_constructible_v<Side, IndexFile&, const CheckJob&>) {
            side.emplace(*opened->file, job);
        } else {
            side.emplace(*opened->file);
        }
    }
    if (!side || !side->read_header()) {
        // Too short for an index: it may still be plainly something else.
        std::array<std::uint8_t, PAGE_SIZE> start{};
        const std::size_t got = opened->file ? opened->file->read_start(start) : 0;
        if (const std::optional<FileKind> kind = recognize_file(std::span(start).first(got))) {
            tell(job.trouble, not_an_index(index_path, *kind));
            return false;
        }
        tell(job.trouble, index_path + (opened->failure == OpenFailure::stream_too_large
                                            ? ": the stream does not fit in memory"
                                            : ": cannot read the index's header page"));
        return false;
    }
    if (const std::optional<FileKind> kind = side->plainly_no_index()) {
        tell(job.trouble, not_an_index(index_path, *kind));
        return false;
    }
    if (const auto refusal = side->refusal()) {
        tell(job.trouble, index_path + ": " + *refusal);
        return false;
    }
    return true;
}

// The table the job names, opened; null when none is named. False when it
// is named and cannot be opened, the reason told.
inline bool open_table(const CheckJob& job, TableSource*& source) {
    source = nullptr;
    if (!job.table) return true;
    source = job.tables.open(*job.table);
    if (source) return true;
    const std::string why = job.tables.open_failure();
    tell(job.trouble, std::string(*job.table) + ": cannot open the table" + (why.empty() ? "" : ": " + why));
    return false;
}

// What one tree's check leaves for the summary.
struct TreeTotals {
    bool checked = false;     // false: the run ends, the reason told
    bool table_read = true;   // false: a read of the table failed part way, told
    WalkTotals walk;
    std::optional<std::uint32_t> records;
    std::string not_compared;
};

// `context` is the tree's words for its findings, made by tree_context; the
// table's record count goes into it once the table is open, before any
// record finding.
template <typename TreeSide>
TextContext tree_context(const TreeSide& side) {
    const IndexKeys& keys = side.keys();
    return TextContext{.kind = keys.kind, .stride = side.stride(), .key_length = keys.key_length, .table_records = {}};
}

// One tree: its header notes, the walk, and the records against the table.
template <typename TreeSide>
TreeTotals check_tree(const TreeSide& side, const CheckJob& job, TableSource* table_source, FindingSink& watched,
                      TextForm& text, TextContext& context) {
    TreeTotals result;
    const IndexKeys& keys = side.keys();
    std::optional<TableCheck> table;
    if (table_source) {
        table.emplace(*table_source, keys, watched);
        if (table->open() != TableProblem::none) {
            tell(job.trouble, std::string(*job.table) + ": " + std::string(table->problem_detail()));
            return result;
        }
        context.table_records = table->record_count();
    }
    text.set_context(context);
    text.set_entry_keys(side.entry_keys());

    side.note_header(watched);
    std::optional<TableLeaves> leaves;
    std::optional<SettledFirst> settled;
    if (table) {
        leaves.emplace(*table);
        settled.emplace(*table, watched);
    }
    auto walk = side.walk(settled ? static_cast<FindingSink&>(*settled) : watched, leaves ? &*leaves : nullptr);
    if (!walk.reserve()) {
        tell(job.trouble, std::string(job.index) + ": no memory for the map of the file's pages");
        return result;
    }
    walk.walk(side.root());
    if (table && !table->finish()) {
        const std::string why = table_source->read_failure();
        tell(job.trouble,
             std::string(*job.table) + ": a read of the table failed part way" + (why.empty() ? "" : ": " + why));
        result.table_read = false;
    }
    result.checked = true;
    result.walk = walk.totals();
    result.records = context.table_records;
    result.not_compared = not_compared(side.stride(), keys, table ? &*table : nullptr);
    // Entry keys belong to this tree's file side: the text form reads no more of them.
    text.set_entry_keys(nullptr);
    return result;
}

// The status a run ends with once its findings are out.
inline int check_status(bool table_read, std::uint64_t damage) {
    if (!table_read) return CHECK_FAILED;
    return damage > 0 ? CHECK_DAMAGED : CHECK_SOUND;
}

template <typename Side>
int check_index(const CheckJob& job) {
    std::optional<OpenResult> opened;
    std::optional<Side> side;
    if (!open_index(job, opened, side)) return CHECK_FAILED;
    OutputBuffer& out = job.out;
    TextForm text(out);
    JsonForm json(out);
    FindingsForm& form = job.json ? static_cast<FindingsForm&>(json) : text;
    Tally tally(form);
    TableSource* table_source = nullptr;
    if (!open_table(job, table_source)) return CHECK_FAILED;
    TextContext context = tree_context(*side);
    WatchedSink watched(tally, job.watcher, context, side->entry_keys());
    const TreeTotals tree = check_tree(*side, job, table_source, watched, text, context);
    if (!tree.checked) {
        out.discard();
        return CHECK_FAILED;
    }
    form.finish(CheckSummary{
        .index_path = job.index,
        .table_path = job.table,
        .pages = tree.walk.pages,
        .entries = tree.walk.entries,
        .records = tree.records,
        .damage = tally.damage,
        .notes = tally.notes,
        .not_compared = tree.not_compared,
        .rebuild = side->rebuild(job),
        .tags = {},
    });
    return check_status(tree.table_read, tally.damage);
}

// The tag `--tag NAME` names, any case: its place, or null when there is none.
template <typename File>
std::optional<std::size_t> tag_named(const File& file, std::string_view name) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < file.tag_count(); ++i) {
        const std::string tag = file.tag_name(i);
        if (tag.size() == name.size() &&
            std::equal(tag.begin(), tag.end(), name.begin(), [&](char a, char b) { return lower(a) == lower(b); })) {
            return i;
        }
    }
    return std::nullopt;
}

// "PATH has no tag NAME; its tags: A, B".
template <typename File>
std::string no_such_tag(const File& file, const CheckJob& job) {
    std::string line = std::string(job.index) + " has no tag " + std::string(*job.tag) + "; its tags: ";
    for (std::size_t i = 0; i < file.tag_count(); ++i) line += (i ? ", " : "") + file.tag_name(i);
    return file.tag_count() == 0 ? std::string(job.index) + " has no tags" : line;
}

// A file of many tags: the file's own damage, then each tag's tree (or the
// one --tag names), every finding stamped with its tag, one summary.
template <typename File>
int check_tagged(const CheckJob& job) {
    std::optional<OpenResult> opened;
    std::optional<File> file;
    if (!open_index(job, opened, file)) return CHECK_FAILED;
    std::optional<std::size_t> only;
    if (job.tag) {
        only = tag_named(*file, *job.tag);
        if (!only) {
            tell(job.trouble, no_such_tag(*file, job));
            return CHECK_FAILED;
        }
    }
    OutputBuffer& out = job.out;
    TextForm text(out);
    JsonForm json(out);
    FindingsForm& form = job.json ? static_cast<FindingsForm&>(json) : text;
    Tally tally(form);
    TableSource* table_source = nullptr;
    if (!open_table(job, table_source)) return CHECK_FAILED;
    const TextContext file_context{};
    WatchedSink file_watched(tally, job.watcher, file_context, nullptr);
    file->note_file(file_watched);
    CheckSummary summary{};
    summary.index_path = job.index;
    summary.table_path = job.table;
    bool table_read = true;
    for (std::size_t i = 0; i < file->tag_count(); ++i) {
        if (only && i != *only) continue;
        TagStamp header_stamp(file_watched, file->tag_name(i));
        TagTotals totals;
        totals.name = file->tag_name(i);
        totals.expression = file->tag_expression(i);
        std::optional<typename File::TagSide> tag;
        if (file->tag(i, header_stamp, tag)) {
            TextContext context = tree_context(*tag);
            WatchedSink watched(tally, job.watcher, context, tag->entry_keys());
            TagStamp stamp(watched, file->tag_name(i));
            const TreeTotals tree = check_tree(*tag, job, table_source, stamp, text, context);
            if (!tree.checked) {
                out.discard();
                return CHECK_FAILED;
            }
            table_read = table_read && tree.table_read;
            totals.pages = tree.walk.pages;
            totals.entries = tree.walk.entries;
            summary.pages += tree.walk.pages;
            summary.entries += tree.walk.entries;
            if (tree.records) summary.records = tree.records;
            if (summary.not_compared.empty() && !tree.not_compared.empty()) {
                summary.not_compared = "tag " + totals.name + ": " + tree.not_compared;
            }
        }
        summary.tags.push_back(std::move(totals));
    }
    // What only the walk of every tag shows (pages no tag reaches) is the
    // file's, told with no tag; one tag's walk cannot show it.
    if constexpr (requires(FindingSink& sink) { file->after_tags(sink); }) {
        if (!only) file->after_tags(file_watched);
    }
    summary.damage = tally.damage;
    summary.notes = tally.notes;
    summary.rebuild = file->rebuild(job);
    form.finish(summary);
    return check_status(table_read, tally.damage);
}

}  // namespace keyrake::check
