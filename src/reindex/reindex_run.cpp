#include "reindex/reindex_run.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "index_check/number_text.hpp"
#include "reindex/sort_item.hpp"
#include "reindex/tree_writer.hpp"
#include "table_format/key_expression.hpp"
#include "table_format/table_header.hpp"

namespace keyrake::reindex {
namespace {

constexpr std::string_view USAGE =
    "usage: keyrake-reindex [--force] TABLE OUT.NDX (--like OLD.NDX | --expr EXPRESSION [--unique])";
// Records are read in blocks of about this size.
constexpr std::size_t BLOCK_SIZE = 256u << 10;
// New pages go to the file in pieces of this size.
constexpr std::size_t WRITE_PIECE = 64 * PAGE_SIZE;
constexpr std::uint8_t UNIQUE_BYTE = 1;
constexpr std::size_t HEADER_UNIQUE = 23;
constexpr std::size_t HEADER_EXPRESSION = 24;

constexpr std::string_view HELP =
    "usage: keyrake-reindex [--force] TABLE OUT.NDX --like OLD.NDX\n"
    "       keyrake-reindex [--force] TABLE OUT.NDX --expr EXPRESSION [--unique]\n"
    "Writes OUT.NDX, the index of every record of TABLE, as dBASE III's INDEX ON lays it out.\n"
    "  --like OLD.NDX   the key expression and unique flag of an existing index's header\n"
    "  --expr EXPR      the key expression\n"
    "  --unique         with --expr: only the first record of each key value\n"
    "  --force          replace OUT.NDX when it exists\n"
    "  --help           this text\n"
    "  --version        the version\n";

struct Options {
    bool help = false;
    bool version = false;
    bool force = false;
    bool unique = false;
    std::optional<std::string_view> like;
    std::optional<std::string_view> expression;
    std::vector<std::string_view> paths;
};

// The reason the arguments are not a command, or "".
std::string parse(std::span<const std::string_view> arguments, Options& options) {
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--help" && arguments.size() == 1) {
            options.help = true;
            return {};
        } else if (argument == "--version" && arguments.size() == 1) {
            options.version = true;
            return {};
        } else if (argument == "--force") {
            options.force = true;
        } else if (argument == "--unique") {
            options.unique = true;
        } else if (argument == "--like" || argument == "--expr") {
            if (i + 1 == arguments.size()) return std::string(argument) + " needs a value";
            auto& slot = argument == "--like" ? options.like : options.expression;
            if (slot) return std::string(argument) + " is given twice";
            slot = arguments[++i];
        } else if (argument.size() > 1 && argument[0] == '-' && argument != "--") {
            return "unknown option " + std::string(argument);
        } else {
            options.paths.push_back(argument);
        }
    }
    if (options.paths.size() != 2) return "it takes a table and the index to write";
    if (options.like.has_value() == options.expression.has_value()) return "give --like or --expr, one of them";
    if (options.like && options.unique) return "--unique goes with --expr; --like takes it from the old index";
    return {};
}

// Completed pages, gathered into large writes; the header page, which
// comes last, at the start of the file.
class OutputPages final : public PageSink {
public:
    explicit OutputPages(ReindexSystem& system) : system_(system) { piece_.reserve(WRITE_PIECE); }
    bool write_page(std::uint32_t number, const Page& page) override {
        if (number == 0) return flush() && system_.write_output(0, page);
        piece_.insert(piece_.end(), page.begin(), page.end());
        return piece_.size() < WRITE_PIECE || flush();
    }

private:
    bool flush() {
        if (piece_.empty()) return true;
        if (!system_.write_output(offset_, piece_)) return false;
        offset_ += piece_.size();
        piece_.clear();
        return true;
    }
    ReindexSystem& system_;
    std::vector<std::uint8_t> piece_;
    std::uint64_t offset_ = PAGE_SIZE;
};

class Run {
public:
    Run(ReindexSystem& system, OutputSink& out, OutputSink& trouble, const ReindexLimits& limits)
        : system_(system), out_(out), trouble_(trouble), limits_(limits) {}

    int go(std::span<const std::string_view> arguments);

private:
    int fail(const std::string& why) {
        say("keyrake-reindex: " + why);
        return REINDEX_FAILED;
    }
    void say(const std::string& line) {
        std::string text = line + "\n";
        trouble_.write(text);
    }
    std::string take_old_header(std::string_view path);
    std::string open_table(std::string_view path);
    std::string read_records(std::string_view path);
    bool has_record_past(std::uint32_t claimed);
    std::string write_index();
    void add_record(std::uint32_t record, std::span<const std::uint8_t> bytes);
    std::string summary() const;

    ReindexSystem& system_;
    OutputSink& out_;
    OutputSink& trouble_;
    ReindexLimits limits_;
    Options options_;

    std::vector<std::uint8_t> stored_expression_;  // as the header holds it
    std::uint8_t unique_ = 0;
    std::optional<KeyShape> old_shape_;  // what the old header says
    check::TableSource* table_ = nullptr;
    table::TableLayout layout_;
    table::KeyExpression expression_;
    KeyShape shape_;
    std::optional<KeySorter> sorter_;
    std::vector<std::uint8_t> item_;
    std::uint32_t records_ = 0;
    std::uint64_t keys_ = 0;
    std::uint32_t pages_ = 0;
    bool sorter_failed_ = false;
};

std::string Run::take_old_header(std::string_view path) {
    Page page{};
    std::string reason = system_.read_header_page(path, page);
    if (!reason.empty()) return std::string(path) + ": its header page cannot be read (" + reason + ")";
    const auto area = std::span<const std::uint8_t>(page).subspan(HEADER_EXPRESSION);
    const auto end = std::find(area.begin(), area.end(), std::uint8_t{0});
    if (end == area.end()) return std::string(path) + ": its key expression has no end in the header page";
    if (end == area.begin()) return std::string(path) + ": its key expression is empty";
    for (auto at = area.begin(); at != end; ++at) {
        if (*at < 0x20 || *at > 0x7E) {
            return std::string(path) + ": its key expression holds the byte " + std::to_string(*at) +
                   ", which no expression has";
        }
    }
    stored_expression_.assign(area.begin(), end);
    unique_ = page[HEADER_UNIQUE];
    KeyShape old;
    old.numeric = get_u16le(&page[16]) != 0;
    old.key_length = get_u16le(&page[12]);
    old_shape_ = old;
    return {};
}

std::string Run::open_table(std::string_view path) {
    table_ = system_.open_table(path);
    const std::string name(path);
    if (table_ == nullptr) return name + ": it cannot be opened (" + system_.failure() + ")";
    std::uint8_t prefix[table::PREFIX_SIZE];
    std::optional<std::size_t> got = table_->read(0, prefix);
    if (!got) return name + ": reading its header failed (" + system_.failure() + ")";
    if (*got < table::PREFIX_SIZE) {
        return name + ": it holds " + std::to_string(*got) + " bytes, fewer than a table header";
    }
    std::string reason = table::decode_prefix(std::span<const std::uint8_t, table::PREFIX_SIZE>(prefix), layout_);
    if (!reason.empty()) return name + ": " + reason;
    std::vector<std::uint8_t> header(layout_.header_length);
    got = table_->read(0, header);
    if (!got) return name + ": reading its header failed (" + system_.failure() + ")";
    header.resize(std::min(*got, header.size()));
    reason = table::decode_fields(header, layout_);
    if (!reason.empty()) return name + ": " + reason;
    return {};
}

void Run::add_record(std::uint32_t record, std::span<const std::uint8_t> bytes) {
    expression_.evaluate(bytes);
    if (shape_.numeric) {
        numeric_item(expression_.number(), record, item_.data());
    } else {
        const std::string_view text = expression_.text();
        const std::size_t size = std::min<std::size_t>(text.size(), shape_.key_length);
        std::copy_n(text.begin(), size, item_.begin());
        std::fill(item_.begin() + static_cast<std::ptrdiff_t>(size), item_.begin() + shape_.key_length,
                  std::uint8_t{' '});
        put_u32be(item_.data() + shape_.key_length, record);
    }
    if (!sorter_failed_ && !sorter_->add(item_.data())) sorter_failed_ = true;
}

// Whether the file holds a whole record past the count: appended by a
// program that ended before it counted it. dBASE reads the count, and so
// does the index.
bool Run::has_record_past(std::uint32_t claimed) {
    std::vector<std::uint8_t> past(layout_.record_length);
    std::optional<std::size_t> got = table_->read(layout_.record_offset(claimed + 1), past);
    return got && *got == past.size();
}

// Every record the file holds whole, up to the count its header claims,
// deleted ones included: an index holds them until the table is packed.
std::string Run::read_records(std::string_view path) {
    const std::size_t length = layout_.record_length;
    const std::size_t per_block = std::max<std::size_t>(1, BLOCK_SIZE / length);
    std::vector<std::uint8_t> block(per_block * length);
    const std::uint32_t claimed = layout_.claimed_records;
    bool progress = system_.shows_progress() && claimed >= limits_.progress_every;
    while (records_ < claimed) {
        const std::size_t count = std::min<std::size_t>(per_block, claimed - records_);
        std::span<std::uint8_t> into(block.data(), count * length);
        std::optional<std::size_t> got = table_->read(layout_.record_offset(records_ + 1), into);
        if (!got) return std::string(path) + ": reading its records failed (" + system_.failure() + ")";
        const std::size_t whole = *got / length;
        for (std::size_t i = 0; i < whole && !sorter_failed_; ++i) {
            ++records_;
            add_record(records_, into.subspan(i * length, length));
            if (progress && records_ % limits_.progress_every == 0) {
                trouble_.write("\rkeyrake-reindex: " + check::decimal_text(records_) + " of " +
                               check::decimal_text(claimed) + " records read");
            }
        }
        if (sorter_failed_) return "sorting the keys failed: " + sorter_->error();
        if (whole < count) break;  // the file ends sooner than its header says
    }
    if (progress) trouble_.write(std::string_view("\r\x1b[K"));
    if (records_ < claimed) {
        say("keyrake-reindex: note: " + std::string(path) + " holds " + check::decimal_text(records_) +
            " whole records of the " + check::decimal_text(claimed) +
            " its header claims; the index holds those it holds");
    } else if (claimed < UINT32_MAX && has_record_past(claimed)) {
        say("keyrake-reindex: note: " + std::string(path) + " holds more than the " +
            check::decimal_text(claimed) + " records its header claims; the index holds those " +
            check::decimal_text(claimed));
    }
    return {};
}

std::string Run::write_index() {
    const std::string out_path(options_.paths[1]);
    OutputPages pages(system_);
    TreeWriter writer(shape_, pages);
    std::vector<std::uint8_t> previous;
    std::vector<std::uint8_t> key(shape_.key_length);
    bool written = true;
    const bool unique = unique_ != 0;
    bool drained = sorter_->drain([&](const std::uint8_t* item) {
        if (unique) {
            // Only the first record of each key value; -0 and +0 are one value.
            if (!previous.empty() && std::equal(previous.begin(), previous.end(), item)) return true;
            previous.assign(item, item + shape_.key_length);
        }
        stored_key(shape_, item, key.data());
        written = writer.add(key, item_record(shape_, item));
        return written;
    });
    HeaderText text{stored_expression_, unique_};
    if (drained) written = writer.finish(text);
    system_.end_scratch();
    if (!drained && written) {
        system_.abandon_output();
        return "sorting the keys failed: " + sorter_->error();
    }
    if (!written) {
        std::string why = system_.failure();
        system_.abandon_output();
        if (writer.total_pages() == UINT32_MAX) return "the index would need more pages than it can number";
        return "writing the new index failed: " + why;
    }
    keys_ = writer.keys();
    pages_ = writer.total_pages();
    const std::string reason = system_.commit_output(options_.force);
    if (!reason.empty()) return "cannot put the new index in place as " + out_path + ": " + reason;
    return {};
}

std::string Run::summary() const {
    std::string line = std::string(options_.paths[1]) + ": " + check::decimal_text(records_) +
                       (records_ == 1 ? " record read, " : " records read, ") + check::decimal_text(keys_) +
                       (keys_ == 1 ? " key written, " : " keys written, ") +
                       check::counted(pages_, "page", "pages") + ", key ";
    line.append(stored_expression_.begin(), stored_expression_.end());
    while (line.back() == ' ') line.pop_back();
    line += shape_.numeric ? " (numeric" : " (character, " + std::to_string(shape_.key_length) + " bytes";
    if (unique_ != 0) line += ", unique";
    line += ")";
    if (old_shape_ && (old_shape_->numeric != shape_.numeric ||
                       (!shape_.numeric && old_shape_->key_length != shape_.key_length))) {
        line += "; " + std::string(*options_.like) + " said " +
                (old_shape_->numeric ? std::string("numeric keys")
                                     : "character keys of " + std::to_string(old_shape_->key_length) + " bytes");
    }
    return line + "\n";
}

int Run::go(std::span<const std::string_view> arguments) {
    std::string reason = parse(arguments, options_);
    if (!reason.empty()) return fail(reason + "; " + std::string(USAGE));
    if (options_.help || options_.version) {
        const std::string text = options_.help ? std::string(HELP) : "keyrake-reindex " KEYRAKE_VERSION "\n";
        return out_.write(text) ? REINDEX_DONE : REINDEX_FAILED;
    }
    const std::string_view table_path = options_.paths[0], out_path = options_.paths[1];
    if (system_.same_file(table_path, out_path)) {
        return fail(std::string(out_path) + " is the table; the table is never written");
    }
    if (!options_.force && system_.exists(out_path)) {
        return fail(std::string(out_path) + " exists; --force replaces it");
    }
    if (options_.like) {
        reason = take_old_header(*options_.like);
        if (!reason.empty()) return fail(reason + "; give the key with --expr");
    } else {
        if (options_.expression->size() + 1 > MOST_EXPRESSION_BYTES) {
            return fail("the expression is longer than an index header holds");
        }
        stored_expression_.assign(options_.expression->begin(), options_.expression->end());
        stored_expression_.push_back(' ');  // as dBASE stores it
        unique_ = options_.unique ? UNIQUE_BYTE : 0;
    }
    reason = open_table(table_path);
    if (!reason.empty()) return fail(reason);

    const std::string text(stored_expression_.begin(), stored_expression_.end());
    std::string shown = text;
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    reason = expression_.compile(text, layout_);
    if (reason.empty()) {
        // The width of a character key is that of the first record's, as
        // INDEX ON finds it; of a blank record in an empty table.
        std::vector<std::uint8_t> first(layout_.record_length, ' ');
        if (layout_.claimed_records > 0) {
            std::optional<std::size_t> got = table_->read(layout_.record_offset(1), first);
            if (!got || *got < first.size()) std::fill(first.begin(), first.end(), std::uint8_t{' '});
        }
        expression_.evaluate(first);
        reason = shape_of(expression_, shape_);
    }
    if (!reason.empty()) return fail("cannot index on " + shown + ": " + reason);

    item_.assign(item_size(shape_), 0);
    sorter_.emplace(shape_, limits_.sort_budget, system_.scratch(), layout_.claimed_records);
    reason = system_.create_output(out_path);
    if (!reason.empty()) return fail("cannot make the new index beside " + std::string(out_path) + ": " + reason);
    reason = read_records(table_path);
    if (!reason.empty()) {
        system_.end_scratch();
        system_.abandon_output();
        return fail(reason);
    }
    reason = write_index();
    if (!reason.empty()) return fail(reason);
    if (!out_.write(summary())) return REINDEX_FAILED;
    return REINDEX_DONE;
}

}  // namespace

int run_reindex(std::span<const std::string_view> arguments, ReindexSystem& system, OutputSink& out,
                OutputSink& trouble, const ReindexLimits& limits) {
    Run run(system, out, trouble, limits);
    return run.go(arguments);
}

}  // namespace keyrake::reindex
