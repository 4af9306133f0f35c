// The tool for the web page's worker: the index lies in this module's memory,
// placed there by the worker, and the report goes back to it in chunks
// through an imported function. Beside the text, the run's events are
// recorded for the picture of the tree: each page with its depth, key count
// and where its part of the report starts, and where the walk stopped.
// The check runs here too, on the same index and the table beside it when
// there is one, its findings going to the worker as --json lines.
// Nothing here touches a file or a clock.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "formats/cdx/cdx_dump.hpp"
#include "formats/format_table.hpp"
#include "formats/mdx/mdx_dump.hpp"
#include "formats/nsx/nsx_dump.hpp"
#include "formats/ntx/ntx_dump.hpp"
#include "index_check/check_run.hpp"
#include "index_check/escaped_text.hpp"
#include "index_check/finding_fields.hpp"
#include "index_check/finding_watcher.hpp"
#include "index_check/key_order.hpp"
#include "index_format/index_file.hpp"
#include "main/run.hpp"
#include "report_output/output_sink.hpp"
#include "report_output/recorded_report.hpp"
#include "report_output/text_report.hpp"

#include "cdx_web_report.hpp"
#include "mdx_web_report.hpp"
#include "nsx_web_report.hpp"
#include "ntx_web_report.hpp"

namespace js {
// The worker's side: a chunk of report bytes to keep, with the report
// offsets of the lines that start in it (both copied before the call
// returns), and how many pages the walk has read so far.
__attribute__((import_module("keyrake"), import_name("report_bytes"))) void report_bytes(
    const char* bytes, std::size_t size, const std::uint32_t* line_starts, std::size_t lines);
__attribute__((import_module("keyrake"), import_name("pages_read"))) void pages_read(
    std::uint32_t count);
// The check's output (stream 1, --json lines) and its trouble (stream 2),
// copied before the call returns.
__attribute__((import_module("keyrake"), import_name("check_bytes"))) void check_bytes(
    int stream, const char* bytes, std::size_t size);
}  // namespace js

namespace {

// Reads are counted for the progress bar; telling the worker costs a call
// out of the module, so it hears of every this many.
constexpr std::uint32_t PROGRESS_STEP = 4096;

class MemoryIndex final : public keyrake::IndexFile {
public:
    explicit MemoryIndex(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool read_block(std::uint64_t offset,
                    std::span<std::uint8_t, keyrake::PAGE_SIZE> into) override {
        if (!keyrake::copy_block(bytes_, offset, into)) return false;
        if (++reads_ % PROGRESS_STEP == 0) js::pages_read(reads_);
        return true;
    }
    std::uint64_t stored_pages() const override { return bytes_.size() / keyrake::PAGE_SIZE; }

private:
    std::span<const std::uint8_t> bytes_;
    std::uint32_t reads_ = 0;
};

// Every path names the one index in memory: the path only appears in the
// report when the header cannot be read.
class MemoryFiles final : public keyrake::IndexFileSystem {
public:
    explicit MemoryFiles(std::span<const std::uint8_t> bytes) : index_(bytes) {}

    keyrake::OpenResult open(std::string_view) override {
        return {&index_, keyrake::OpenFailure::none};
    }

private:
    MemoryIndex index_;
};

// Gathers the report into large chunks: one call out per megabyte rather
// than per 512-byte block. The page shows the report a line at a time, so
// the sink notes where each line starts while the bytes pass: far cheaper
// here than a second pass over them in the worker.
constexpr std::size_t CHUNK_SIZE = std::size_t{1} << 20;
// Apart from the sink, whose pointer to its functions would bring the
// whole megabytes into the module's initialised data.
char chunk_bytes[CHUNK_SIZE];
std::uint32_t chunk_line_starts[CHUNK_SIZE];

class ChunkSink final : public keyrake::OutputSink {
public:

    bool write(std::span<const char> bytes) override {
        while (!bytes.empty()) {
            const std::size_t room = CHUNK_SIZE - fill_;
            const std::size_t part = bytes.size() < room ? bytes.size() : room;
            std::memcpy(chunk_bytes + fill_, bytes.data(), part);
            note_lines(fill_, part);
            fill_ += part;
            bytes = bytes.subspan(part);
            if (fill_ == CHUNK_SIZE) flush();
        }
        return true;
    }
    void flush() {
        if (fill_ > 0) js::report_bytes(chunk_bytes, fill_, chunk_line_starts, lines_);
        chunk_base_ += fill_;
        fill_ = 0;
        lines_ = 0;
    }

private:
    // A line starts after every line feed. The page refuses reports of 4 GiB
    // and more long before these offsets could wrap.
    void note_lines(std::size_t from, std::size_t size) {
        // Lines are short (15 bytes on average): a plain loop beats memchr.
        for (std::size_t i = from; i < from + size; ++i) {
            if (chunk_bytes[i] == '\n') {
                chunk_line_starts[lines_++] = static_cast<std::uint32_t>(chunk_base_ + i + 1);
            }
        }
    }

    std::size_t fill_ = 0;
    std::size_t lines_ = 0;
    std::uint64_t chunk_base_ = 0;  // report bytes before this chunk
};

// The text report and the recorder fed the same events, and where in the
// text each page's part and the stop's message begin: noted before the text
// report prints them.
class WebReport final : public keyrake::ReportTee {
public:
    WebReport(keyrake::TextReport& text, keyrake::ReportRecorder& recorder)
        : ReportTee(text, recorder), text_(text), recorder_(recorder) {}

    void page_head(std::uint32_t page, unsigned depth, std::uint32_t count) override {
        page_offsets.push_back(text_.bytes_printed());
        ReportTee::page_head(page, depth, count);
    }
    void walk_stopped(const keyrake::WalkStop& stop) override {
        stop_offset = text_.bytes_printed();
        ReportTee::walk_stopped(stop);
    }

    const keyrake::RecordedReport& recorded() const { return recorder_.report(); }

    std::vector<std::uint64_t> page_offsets;
    std::uint64_t stop_offset = 0;

private:
    const keyrake::TextReport& text_;
    const keyrake::ReportRecorder& recorder_;
};

// What the worker reads after the run: a row of numbers per page (all
// exact in a double: page numbers and offsets are far below 2^53).
constexpr std::size_t PAGE_FIELDS = 4;  // page number, depth, key count, report offset
// The stop: whether there was one, its page, whether that page was printed
// (the walk stopped inside it or among its children) or never read, the
// child named again when a pointer led back up the path, the offset of its
// message in the report, why it stopped (the reason's place in the
// format's reasons), the number the reason names (the child, the key
// count, the entry) and the limit it passed (an .ntx header's most items).
constexpr std::size_t STOP_FIELDS = 8;

struct Outcome {
    double* pages = nullptr;
    std::size_t page_count = 0;
    double stop[STOP_FIELDS] = {};
};

// The number a reason names, if any.
struct StopValue {
    double operator()(const keyrake::TooManyKeys& s) const { return s.key_count; }
    double operator()(const keyrake::ntx::TooManyItems& s) const { return s.key_count; }
    double operator()(const keyrake::ntx::ItemPastEnd& s) const { return s.item; }
    double operator()(const keyrake::ntx::ChildNotAPage& s) const { return s.child; }
    double operator()(const keyrake::KeyPastEnd& s) const { return s.entry; }
    double operator()(const keyrake::ChildOnPath& s) const { return s.child; }
    double operator()(const keyrake::TooDeep& s) const { return s.child; }
    // Another format's reasons name theirs beside them (stop_value in the reason's namespace).
    double operator()(const auto& s) const {
        if constexpr (requires { stop_value(s); }) {
            return stop_value(s);
        } else {
            return -1;
        }
    }
};

// The limit a reason names, if any.
struct StopLimit {
    double operator()(const keyrake::ntx::TooManyItems& s) const { return s.max_items; }
    double operator()(const auto& s) const {
        if constexpr (requires { stop_limit(s); }) {
            return stop_limit(s);
        } else {
            return -1;
        }
    }
};

// Whether the walk had printed the page named by the stop.
struct PagePrinted {
    bool operator()(const keyrake::PageUnreadable&) const { return false; }
    bool operator()(const keyrake::TooManyVisits&) const { return false; }
    bool operator()(const keyrake::NoMemory&) const { return false; }
    bool operator()(const auto&) const { return true; }
};

// Room for `count` rows of page fields; none when there is no memory.
void make_page_rows(Outcome& out, std::size_t count) {
    delete[] out.pages;
    out.pages = new (std::nothrow) double[count * PAGE_FIELDS + 1];
    out.page_count = out.pages ? count : 0;
}

// A stop's row of STOP_FIELDS: `stop` has its page and its reason.
template <typename Stop>
void write_stop(const Stop& stop, std::uint64_t offset, double* row) {
    row[0] = 1;
    row[1] = stop.page;
    row[2] = std::visit(PagePrinted{}, stop.reason) ? 1 : 0;
    const auto* loop = std::get_if<keyrake::ChildOnPath>(&stop.reason);
    row[3] = loop ? static_cast<double>(loop->child) : -1;
    row[4] = static_cast<double>(offset);
    row[5] = static_cast<double>(stop.reason.index());
    row[6] = std::visit(StopValue{}, stop.reason);
    row[7] = std::visit(StopLimit{}, stop.reason);
}

// The stop of any format's walk.
template <typename Stop>
void keep_stop(const std::optional<Stop>& stop, std::uint64_t offset, Outcome& out) {
    out.stop[0] = stop ? 1 : 0;
    if (stop) write_stop(*stop, offset, out.stop);
}

void keep_outcome(const WebReport& report, Outcome& out) {
    const auto& pages = report.recorded().pages;
    make_page_rows(out, pages.size());
    for (std::size_t i = 0; i < out.page_count; ++i) {
        double* row = out.pages + i * PAGE_FIELDS;
        row[0] = pages[i].page_number;
        row[1] = pages[i].depth;
        row[2] = pages[i].key_count;
        row[3] = static_cast<double>(report.page_offsets[i]);
    }
    keep_stop(report.recorded().stop, report.stop_offset, out);
}

// An .ntx walk's pages are named by their byte offsets, as its report names them.
void keep_outcome(const keyrake::web::NtxWebReport& report, Outcome& out) {
    make_page_rows(out, report.pages.size());
    for (std::size_t i = 0; i < out.page_count; ++i) {
        double* row = out.pages + i * PAGE_FIELDS;
        row[0] = report.pages[i].page;
        row[1] = report.pages[i].depth;
        row[2] = report.pages[i].key_count;
        row[3] = static_cast<double>(report.pages[i].report_offset);
    }
    keep_stop(report.stop, report.stop_offset, out);
}

// A walk of many trees: its pages tree after tree, named as its report
// names them; beside each page's row, its tree and where its part of the
// report ends; of each tag, its header's place and where its part starts,
// its name in `tag_names`, one a line; and every stop, each with its tree
// (a row of STOP_FIELDS and the tree). The last stop is the run's own.
constexpr std::size_t TREE_FIELDS = 2;  // tree (0: a directory or a single tree, k: the k-th tag), report end
constexpr std::size_t TAG_FIELDS = 2;   // header's place, report offset
constexpr std::size_t TREE_STOP_FIELDS = STOP_FIELDS + 1;
struct Trees {
    std::vector<double> pages;
    std::vector<double> tags;
    std::string tag_names;
    std::vector<double> stops;
};

template <typename Stop>
void keep_outcome(const keyrake::web::TreeRows<Stop>& rows, Outcome& out, Trees& trees) {
    make_page_rows(out, rows.pages.size());
    trees = Trees{};
    for (std::size_t i = 0; i < out.page_count; ++i) {
        const auto& p = rows.pages[i];
        double* row = out.pages + i * PAGE_FIELDS;
        row[0] = p.page;
        row[1] = p.depth;
        row[2] = p.key_count;
        row[3] = static_cast<double>(p.report_offset);
        trees.pages.push_back(p.tree);
        trees.pages.push_back(p.report_end == 0 ? -1 : static_cast<double>(p.report_end));
    }
    for (const auto& tag : rows.tags) {
        trees.tags.push_back(tag.header);
        trees.tags.push_back(static_cast<double>(tag.report_offset));
        trees.tag_names += tag.name;
        trees.tag_names += '\n';
    }
    trees.stops.assign(rows.stops.size() * TREE_STOP_FIELDS, 0);
    for (std::size_t i = 0; i < rows.stops.size(); ++i) {
        double* row = trees.stops.data() + i * TREE_STOP_FIELDS;
        write_stop(rows.stops[i].stop, rows.stops[i].report_offset, row);
        row[STOP_FIELDS] = rows.stops[i].tree;
    }
    out.stop[0] = 0;
    if (!rows.stops.empty()) std::copy_n(trees.stops.end() - TREE_STOP_FIELDS, STOP_FIELDS, out.stop);
}

ChunkSink sink;
Outcome outcome;
Trees trees;

std::uint8_t* index_bytes = nullptr;
std::size_t index_size = 0;
std::uint8_t* table_bytes = nullptr;
std::size_t table_size = 0;

// A table held in memory, read as a file is: fewer bytes at its end.
class MemoryTable final : public keyrake::check::TableSource {
public:
    explicit MemoryTable(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::optional<std::size_t> read(std::uint64_t offset, std::span<std::uint8_t> into) override {
        if (offset >= bytes_.size()) return 0;
        const auto part = static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), bytes_.size() - offset));
        std::memcpy(into.data(), bytes_.data() + offset, part);
        return part;
    }

private:
    std::span<const std::uint8_t> bytes_;
};

class MemoryTables final : public keyrake::check::TableFileSystem {
public:
    explicit MemoryTables(std::span<const std::uint8_t> bytes) : table_(bytes) {}
    keyrake::check::TableSource* open(std::string_view) override { return &table_; }

private:
    MemoryTable table_;
};

// Hands each write of the check to the worker as it comes.
class CheckSink final : public keyrake::OutputSink {
public:
    explicit CheckSink(int stream) : stream_(stream) {}
    bool write(std::span<const char> bytes) override {
        js::check_bytes(stream_, bytes.data(), bytes.size());
        return true;
    }

private:
    int stream_;
};

// The words of each finding the page lists, as a line of JSON on stream 3:
// its place among the findings ("n", from 0), the keys as keyrake-check's
// text line quotes them and that line itself. The --json lines carry no
// key bytes; these are the page's own, beside them.
class FindingWords final : public keyrake::check::FindingWatcher {
public:
    // As many of a kind as the page keeps to list.
    static constexpr std::size_t LISTED = 2000;

    void found(const keyrake::check::Finding& finding, const keyrake::check::TextContext& context,
               const keyrake::check::EntryKeys* keys) override {
        using namespace keyrake::check;
        const std::size_t n = seen_++;
        if (++listed_[static_cast<std::size_t>(finding.kind)] > LISTED) return;
        Finding f = finding;
        // As the text form does: an entry's key read again where the finding lacks it.
        if (f.key.empty() && f.page && f.entry && keys && (kind_fields(f.kind).fields & RECORD)) {
            f.key = keys->key(*f.page, *f.entry);
        }
        std::string line = "{\"n\": " + std::to_string(n);
        if (!f.key.empty()) line += ", \"key\": " + json_string(key_text(f.key, context.kind));
        if (!f.other_key.empty()) line += ", \"other_key\": " + json_string(key_text(f.other_key, context.kind));
        // Where a key outside its range lies: below (-1) the range, above (1), or on its bound (0).
        if (f.kind == FindingKind::key_range) {
            const int side = f.key.size() == f.other_key.size() ? compare_keys(context.kind, f.key, f.other_key) : 0;
            line += ", \"side\": " + std::to_string(side < 0 ? -1 : side > 0 ? 1 : 0);
        }
        if (f.kind == FindingKind::record_past_end && context.table_records) {
            line += ", \"table_records\": " + std::to_string(*context.table_records);
        }
        if (f.first_page) line += ", \"first_page\": " + std::to_string(*f.first_page);
        if (f.first_entry) line += ", \"first_entry\": " + std::to_string(*f.first_entry);
        line += ", \"line\": " + json_string(finding_line(f, context)) + "}\n";
        js::check_bytes(3, line.data(), line.size());
    }

private:
    std::size_t seen_ = 0;
    std::size_t listed_[keyrake::check::KIND_COUNT] = {};
};

// Room for a name, which the report or the check may show; the worker
// writes it right after asking.
constexpr std::size_t NAME_ROOM = 1024;
char index_name[NAME_ROOM + 1];
char table_name[NAME_ROOM + 1];

std::string_view name_of(char* name, std::size_t size) {
    if (size > NAME_ROOM) size = NAME_ROOM;
    name[size] = '\0';  // arguments end in a zero byte, as the command line's do
    return {name, size};
}

}  // namespace

// Room in this module's memory for an index of `size` bytes, replacing any
// earlier one; null when there is no memory for it.
extern "C" __attribute__((export_name("keyrake_index_buffer"))) std::uint8_t* keyrake_index_buffer(
    std::size_t size) {
    delete[] index_bytes;
    index_bytes = new (std::nothrow) std::uint8_t[size > 0 ? size : 1];
    index_size = index_bytes ? size : 0;
    return index_bytes;
}

// The same for the table that the check reads beside the index.
extern "C" __attribute__((export_name("keyrake_table_buffer"))) std::uint8_t* keyrake_table_buffer(
    std::size_t size) {
    delete[] table_bytes;
    table_bytes = new (std::nothrow) std::uint8_t[size > 0 ? size : 1];
    table_size = table_bytes ? size : 0;
    return table_bytes;
}

extern "C" __attribute__((export_name("keyrake_name_buffer"))) char* keyrake_name_buffer() {
    return index_name;
}
extern "C" __attribute__((export_name("keyrake_table_name_buffer"))) char* keyrake_table_name_buffer() {
    return table_name;
}

// The name of the format the tools choose for an index of this name, as
// --format= names it, ending in a zero byte: the page draws the tree and
// the pages' bytes only of the formats it knows how to.
constexpr std::size_t FORMAT_NAME_ROOM = 16;
char format_name[FORMAT_NAME_ROOM + 1];
extern "C" __attribute__((export_name("keyrake_format"))) const char* keyrake_format(std::size_t name_size) {
    const std::string_view name = keyrake::format_for_path(name_of(index_name, name_size)).name;
    const std::size_t size = std::min(name.size(), FORMAT_NAME_ROOM);
    std::memcpy(format_name, name.data(), size);
    format_name[size] = '\0';
    return format_name;
}

namespace {

// keyrake's run on an .ntx, as the tool's own, with its pages recorded.
int run_ntx(std::string_view path, keyrake::IndexFileSystem& files) {
    keyrake::ntx::NtxTextReport text(sink, keyrake::Delivery::in_blocks);
    keyrake::web::NtxWebReport report(text);
    const int status = keyrake::ntx::dump_ntx(path, files, report);
    text.deliver();
    sink.flush();
    keep_outcome(report, outcome);
    // A report that could not be written is no success, as in the tool.
    return text.failed() ? keyrake::EXIT_ERROR : status;
}

// keyrake's run on a file of many trees, as the tool's own, with its pages
// recorded tree by tree: `dump(report)` walks it into the web report.
template <typename TextReport, typename TreeWebReport>
int run_trees(const auto& dump) {
    TextReport text(sink, keyrake::Delivery::in_blocks);
    TreeWebReport report(text);
    const int status = dump(report);
    text.deliver();
    sink.flush();
    keep_outcome(report.rows, outcome, trees);
    return text.failed() ? keyrake::EXIT_ERROR : status;
}

// A FoxPro compound or compact index; `classic`: an .idx, which may be the
// non-compact form.
int run_cdx(std::string_view path, keyrake::IndexFileSystem& files, bool classic) {
    return run_trees<keyrake::cdx::CdxTextReport, keyrake::web::CdxWebReport>(
        [&](auto& report) { return keyrake::cdx::dump_cdx(path, files, std::nullopt, report, classic); });
}
int run_cdx_file(std::string_view path, keyrake::IndexFileSystem& files) { return run_cdx(path, files, false); }
int run_idx_file(std::string_view path, keyrake::IndexFileSystem& files) { return run_cdx(path, files, true); }

// An .mdx, every tag, and an .nsx, every tag.
int run_mdx(std::string_view path, keyrake::IndexFileSystem& files) {
    return run_trees<keyrake::mdx::MdxTextReport, keyrake::web::MdxWebReport>(
        [&](auto& report) { return keyrake::mdx::dump_mdx(path, files, std::nullopt, report); });
}
int run_nsx(std::string_view path, keyrake::IndexFileSystem& files) {
    return run_trees<keyrake::nsx::NsxTextReport, keyrake::web::NsxWebReport>(
        [&](auto& report) { return keyrake::nsx::dump_nsx(path, files, report); });
}

// The formats whose walks feed the picture of the tree, beside the .ndx's.
struct TreeRun {
    std::string_view format;
    int (*run)(std::string_view path, keyrake::IndexFileSystem& files);
};
constexpr TreeRun TREE_RUNS[] = {
    {"ntx", run_ntx},
    {"cdx", run_cdx_file},
    {"idx", run_idx_file},
    {"mdx", run_mdx},
    {"nsx", run_nsx},
};

}  // namespace

// Runs the tool on the index in memory as `keyrake NAME`; the report has
// gone to the worker, in full, when this returns the exit status.
extern "C" __attribute__((export_name("keyrake_run"))) int keyrake_run(std::size_t name_size) {
    const std::string_view arguments[] = {name_of(index_name, name_size)};
    MemoryFiles files({index_bytes, index_size});
    // The format is chosen by the name, as the command line chooses it. The
    // .ndx, .ntx, .cdx, .idx, .mdx and .nsx walks feed the picture of the
    // tree; another format's report comes whole, with no pages recorded.
    const keyrake::FormatModule& format = keyrake::format_for_path(arguments[0]);
    trees = Trees{};
    for (const TreeRun& tree : TREE_RUNS) {
        if (&format == keyrake::format_named(tree.format)) return tree.run(arguments[0], files);
    }
    if (&format != keyrake::format_named("ndx")) {
        delete[] outcome.pages;
        outcome = Outcome{};
        const int status = keyrake::run(arguments, files, sink, keyrake::Delivery::in_blocks);
        sink.flush();
        return status;
    }
    keyrake::TextReport text(sink, keyrake::Delivery::in_blocks);
    keyrake::ReportRecorder recorder(keyrake::ReportRecorder::Entries::first_and_last);
    WebReport report(text, recorder);
    const int status = keyrake::run(arguments, files, report);
    text.deliver();
    sink.flush();
    keep_outcome(report, outcome);
    // A report that could not be written is no success, as in the tool.
    return text.failed() ? keyrake::EXIT_ERROR : status;
}

extern "C" __attribute__((export_name("keyrake_pages"))) const double* keyrake_pages() {
    return outcome.pages;
}
extern "C" __attribute__((export_name("keyrake_page_count"))) std::size_t keyrake_page_count() {
    return outcome.page_count;
}
extern "C" __attribute__((export_name("keyrake_stop"))) const double* keyrake_stop() {
    return outcome.stop;
}
// Of a file of many trees: a row of TREE_FIELDS a page, beside the pages'
// rows; a row of TAG_FIELDS a tag; the tags' names, one a line. None else.
extern "C" __attribute__((export_name("keyrake_page_trees"))) const double* keyrake_page_trees() {
    return trees.pages.data();
}
extern "C" __attribute__((export_name("keyrake_page_tree_count"))) std::size_t keyrake_page_tree_count() {
    return trees.pages.size() / TREE_FIELDS;
}
extern "C" __attribute__((export_name("keyrake_tags"))) const double* keyrake_tags() { return trees.tags.data(); }
extern "C" __attribute__((export_name("keyrake_tag_count"))) std::size_t keyrake_tag_count() {
    return trees.tags.size() / TAG_FIELDS;
}
extern "C" __attribute__((export_name("keyrake_tag_names"))) const char* keyrake_tag_names() {
    return trees.tag_names.data();
}
extern "C" __attribute__((export_name("keyrake_tag_names_size"))) std::size_t keyrake_tag_names_size() {
    return trees.tag_names.size();
}
// Every stop of a file of many trees, in walk order: a row of STOP_FIELDS
// and the tree it came in.
extern "C" __attribute__((export_name("keyrake_stops"))) const double* keyrake_stops() { return trees.stops.data(); }
extern "C" __attribute__((export_name("keyrake_stop_count"))) std::size_t keyrake_stop_count() {
    return trees.stops.size() / TREE_STOP_FIELDS;
}

// Runs keyrake-check --json on the index in memory, with the table when
// `table_name_size` is not zero; its lines have gone to the worker when this
// returns the check's exit status, with each listed finding's words on stream 3.
extern "C" __attribute__((export_name("keyrake_check"))) int keyrake_check(std::size_t name_size,
                                                                          std::size_t table_name_size) {
    const std::string_view arguments[] = {"--json", name_of(index_name, name_size),
                                          name_of(table_name, table_name_size)};
    MemoryFiles files({index_bytes, index_size});
    MemoryTables tables({table_bytes, table_size});
    CheckSink out(1);
    CheckSink trouble(2);
    const std::size_t count = table_name_size > 0 ? 3 : 2;
    FindingWords words;
    return keyrake::check::run_check(std::span(arguments, count), files, tables, out, trouble, &words);
}
