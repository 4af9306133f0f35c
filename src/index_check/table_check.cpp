#include "index_check/table_check.hpp"

#include <algorithm>
#include <bit>
#include <cstring>

#include "index_format/byte_order.hpp"
#include "table_format/value_text.hpp"

namespace keyrake::check {
namespace {

// After its record is read, in a unique index: a record without an entry
// holds its key (table_key), a record named under another key holds its own
// key too (named_other).
enum SlotState : std::uint8_t { no_entry, has_entry, table_key, first_of_missing_key, named_other };

// Records are read in blocks of about this size.
constexpr std::size_t BLOCK_SIZE = 64 * 1024;
// Long keys kept whole for showing in findings: at most this many bytes of
// them, and at most as many keys as a slot can number.
constexpr std::size_t KEPT_KEYS_SIZE = 1024 * 1024;
constexpr std::size_t MOST_KEPT_KEYS = 0xFFFF;
constexpr std::size_t MOST_KEYS_READ_AGAIN = 100;
// Second entries of records compared with their records: 1.5 MiB of them.
constexpr std::size_t MOST_SECOND_ENTRIES = 65536;
// Keys of entries naming a record of another key, kept in a unique index
// (4 MiB); past them such a record keeps its entry's key, and key_missing
// may then name a later record of its own key.
constexpr std::size_t MOST_HELD_ELSEWHERE = 512 * 1024;

std::uint64_t mix(std::uint64_t x) {
    x ^= x >> 30;
    x *= 0xBF58476D1CE4E5B9u;
    x ^= x >> 27;
    x *= 0x94D049BB133111EBu;
    return x ^ (x >> 31);
}

// A key of 9 to 16 bytes is wholly in its first and last eight (which
// overlap below 16); the two are mixed side by side, not one after the
// other, as the check hashes two keys for every record.
std::uint64_t hash_short_bytes(std::span<const std::uint8_t> bytes) {
    const std::uint64_t first = get_u64le(bytes.data());
    const std::uint64_t last = get_u64le(bytes.data() + bytes.size() - 8);
    return mix(first ^ bytes.size()) + std::rotl(mix(last ^ 0x9E3779B97F4A7C15u), 23);
}

std::uint64_t hash_bytes(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > 8 && bytes.size() <= 16) return hash_short_bytes(bytes);
    std::uint64_t h = 0x9E3779B97F4A7C15u ^ bytes.size();
    std::size_t at = 0;
    for (; at + 8 <= bytes.size(); at += 8) h = mix(h ^ get_u64le(&bytes[at]));
    std::uint64_t last = 0;
    for (std::size_t i = 0; at + i < bytes.size(); ++i) {
        last |= static_cast<std::uint64_t>(bytes[at + i]) << (8 * i);
    }
    return mix(h ^ last ^ 0xFF);
}

std::uint64_t pack_bytes(std::span<const std::uint8_t> bytes) {
    if (bytes.size() >= 8) return get_u64le(bytes.data());  // such as a date's eight digits: one load
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        word |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    }
    return word;
}

// A hint that `p` is about to be written: fetched now, it is in the cache
// by the time it is.
inline void prefetch_for_write(const void* p) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p, 1);
#else
    (void)p;
#endif
}

double as_double(std::uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

std::uint64_t as_bits(double value) {
    if (value == 0) value = 0;  // -0 keys as +0
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

std::vector<std::uint8_t> unpack(std::uint64_t word, std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(word >> (8 * i));
    return bytes;
}

}  // namespace

TableCheck::TableCheck(TableSource& table, const IndexKeys& keys, FindingSink& findings)
    : table_(table),
      keys_(keys),
      findings_(findings),
      kept_keys_(KEPT_KEYS_SIZE),
      second_entries_(MOST_SECOND_ENTRIES),
      held_elsewhere_(MOST_HELD_ELSEWHERE) {}

TableProblem TableCheck::refuse(TableProblem problem, std::string detail) {
    problem_ = std::move(detail);
    return problem;
}

// A failed read is a failure, never the end of the file: its reason goes
// with it.
TableProblem TableCheck::refuse_read(std::string_view what) {
    std::string detail(what);
    const std::string why = table_.read_failure();
    if (!why.empty()) detail += ": " + why;
    return refuse(TableProblem::unreadable, std::move(detail));
}

TableProblem TableCheck::open() {
    std::uint8_t prefix[table::PREFIX_SIZE];
    std::optional<std::size_t> got = table_.read(0, prefix);
    if (!got) return refuse_read("reading its header failed");
    if (*got < table::PREFIX_SIZE) {
        return refuse(TableProblem::not_a_table,
                      "it holds " + std::to_string(*got) + " bytes, fewer than a table header");
    }
    std::string reason = table::decode_prefix(std::span<const std::uint8_t, table::PREFIX_SIZE>(prefix), layout_);
    if (!reason.empty()) return refuse(TableProblem::not_a_table, reason);

    std::vector<std::uint8_t> header(layout_.header_length);
    got = table_.read(0, header);
    if (!got) return refuse_read("reading its header failed");
    header.resize(std::min(*got, header.size()));
    reason = table::decode_fields(header, layout_);
    if (!reason.empty()) return refuse(TableProblem::not_a_table, reason);

    TableProblem problem = find_record_count();
    if (problem != TableProblem::none) return problem;
    if (records_ < layout_.claimed_records) {
        // The header counts records past the file's end: records cut
        // short, a count written wrong, or a header or record length that
        // puts them there. The check goes on with the records the file
        // holds. Bytes past the counted records are no finding: dBASE
        // ends the file with 0x1A, some writers pad, and records appended
        // with the count left as it was cannot be told from padding.
        Finding damage;
        damage.kind = FindingKind::table_records;
        damage.header = layout_.claimed_records;
        damage.file = records_;
        findings_.found(damage);
    }
    // A slot whose bytes are all zero is a record without an entry.
    if (!slots_.allocate_zeroed(records_) || !block_.allocate(records_per_block() * layout_.record_length)) {
        std::uint32_t wanted = records_;
        records_ = 0;  // so that no slot is reached after the refusal
        return refuse(TableProblem::unreadable,
                      "there is no memory to check its " + std::to_string(wanted) + " records");
    }
    compile_expression();
    return TableProblem::none;
}

// The records the file holds whole, up to the claimed count, found by
// reading the last byte of a record: the claim is tried first, then
// halved towards the file's real end, so nothing is sized by the claim.
TableProblem TableCheck::find_record_count() {
    auto whole = [this](std::uint32_t record, bool& ok) {
        std::uint8_t last[1];
        std::optional<std::size_t> got =
            table_.read(layout_.record_offset(record) + layout_.record_length - 1, last);
        ok = got.has_value();
        return ok && *got == 1;
    };
    bool ok = true;
    std::uint32_t claimed = layout_.claimed_records;
    if (claimed == 0 || whole(claimed, ok)) {
        records_ = claimed;
        return TableProblem::none;
    }
    std::uint32_t low = 0, high = claimed;  // record `low` is whole, `high` is not
    while (ok && high - low > 1) {
        std::uint32_t middle = low + (high - low) / 2;
        (whole(middle, ok) ? low : high) = middle;
    }
    if (!ok) return refuse_read("reading its records failed");
    records_ = low;
    return TableProblem::none;
}

void TableCheck::compile_expression() {
    std::string_view text(reinterpret_cast<const char*>(keys_.expression.data()), keys_.expression.size());
    std::string reason = expression_.compile(text, layout_);
    // Keys kept as text take a value of any type.
    if (reason.empty() && expression_.type() == table::ValueType::datetime) {
        reason = "it gives a DateTime value, whose key Visual FoxPro's documentation does not give";
    }
    if (reason.empty() && keys_.encoding == KeyEncoding::binary_numbers) {
        bool numeric_result = expression_.type() == table::ValueType::numeric ||
                              expression_.type() == table::ValueType::date;
        bool character_result = expression_.type() == table::ValueType::character;
        if (keys_.kind == KeyKind::numeric && !numeric_result) {
            reason = "it gives a character value, and the index holds numeric keys";
        } else if (keys_.kind == KeyKind::character && !character_result) {
            reason = std::string("it gives a ") +
                     (numeric_result ? "numeric" : "logical") +
                     " value, and the index holds character keys";
        }
        if (expression_.type() == table::ValueType::logical && keys_.kind == KeyKind::numeric) {
            reason = "it gives a logical value, and the index holds numeric keys";
        }
    }
    if (!reason.empty()) {
        not_compared_ = reason;
        Finding note;
        note.kind = FindingKind::expression_not_evaluated;
        note.expression = std::string(text);
        note.reason = std::move(reason);
        findings_.found(note);
        return;
    }
    evaluable_ = true;
    key_.assign(keys_.kind == KeyKind::numeric ? NUMERIC_KEY_SIZE : keys_.key_length, ' ');
    compile_condition();
}

// The FOR condition decides which records belong in the index.
void TableCheck::compile_condition() {
    if (keys_.condition.empty()) return;
    std::string_view text(reinterpret_cast<const char*>(keys_.condition.data()), keys_.condition.size());
    std::string reason = condition_.compile(text, layout_);
    if (reason.empty() && condition_.type() != table::ValueType::logical) {
        reason = "the FOR condition gives no logical value";
    }
    if (!reason.empty()) {
        Finding note;
        note.kind = FindingKind::expression_not_evaluated;
        note.expression = std::string(text);
        note.reason = std::move(reason);
        findings_.found(note);
        condition_unknown_ = true;
        return;
    }
    has_condition_ = true;
}

// The value as an index that keeps text keys stores it.
void TableCheck::text_key(std::string& out) const {
    switch (expression_.type()) {
    case table::ValueType::character: out.assign(expression_.text()); return;
    case table::ValueType::date: table::date_text(expression_.number(), out); return;
    case table::ValueType::logical: out.assign(expression_.number() != 0 ? "T" : "F"); return;
    case table::ValueType::datetime:  // never compiled for a key
    case table::ValueType::numeric: break;
    }
    table::str_text(expression_.number(), keys_.key_length, keys_.decimals, out);
    // Blanks before the number read as zeros; a negative number's sign too,
    // and then each digit d as the byte 0x2C - d, so that byte order is the
    // order of the numbers.
    const bool negative = out.find('-') != std::string::npos;
    for (char& c : out) {
        if (c == ' ' || c == '-') c = '0';
        if (negative && c >= '0' && c <= '9') c = static_cast<char>(0x2C - (c - '0'));
    }
}

std::size_t TableCheck::records_per_block() const {
    return std::max<std::size_t>(1, BLOCK_SIZE / std::max<std::size_t>(1, layout_.record_length));
}

std::string_view TableCheck::problem_detail() const { return problem_; }

std::uint32_t TableCheck::record_count() const { return records_; }

bool TableCheck::keys_fit_in_a_word() const {
    return keys_.kind == KeyKind::numeric || keys_.key_length <= 8;
}

std::uint64_t TableCheck::key_word(std::span<const std::uint8_t> key) const {
    if (keys_.kind == KeyKind::numeric) {
        if (key.size() < NUMERIC_KEY_SIZE) return pack_bytes(key);
        return as_bits(as_double(get_u64le(key.data())));
    }
    return keys_fit_in_a_word() ? pack_bytes(key) : hash_bytes(key);
}

Finding TableCheck::at_entry(FindingKind kind, std::uint32_t page, std::uint32_t entry,
                             std::uint32_t record) const {
    Finding finding;
    finding.kind = kind;
    finding.page = page;
    finding.entry = entry;
    finding.record = record;
    return finding;
}

void TableCheck::leaf_entry(std::uint32_t page, std::uint32_t entry, std::uint32_t record,
                            std::span<const std::uint8_t> key) {
    if (record == 0) return;
    if (key.size() > key_room_) {
        // A longer key than any before: the rooms grow, with none in use.
        settle_entries();
        key_room_ = key.size();
        pending_keys_.resize(PENDING_ENTRIES * key_room_);
    }
    if (pending_count_ == PENDING_ENTRIES) apply_oldest_entry();
    const std::size_t at = (pending_first_ + pending_count_) % PENDING_ENTRIES;
    pending_[at] = PendingEntry{page, entry, record, static_cast<std::uint32_t>(key.size())};
    if (!key.empty()) std::memcpy(pending_keys_.data() + at * key_room_, key.data(), key.size());
    ++pending_count_;
    if (record <= records_) prefetch_for_write(&slots_[record - 1]);
}

void TableCheck::apply_oldest_entry() {
    const PendingEntry e = pending_[pending_first_];
    const std::span<const std::uint8_t> key(pending_keys_.data() + pending_first_ * key_room_, e.key_size);
    pending_first_ = (pending_first_ + 1) % PENDING_ENTRIES;
    --pending_count_;
    apply_entry(e.page, e.entry, e.record, key);
}

void TableCheck::settle_entries() {
    while (pending_count_ > 0) apply_oldest_entry();
}

void TableCheck::apply_entry(std::uint32_t page, std::uint32_t entry, std::uint32_t record,
                             std::span<const std::uint8_t> key) {
    if (record > records_) {
        Finding finding = at_entry(FindingKind::record_past_end, page, entry, record);
        finding.key.assign(key.begin(), key.end());
        findings_.found(finding);
        return;
    }
    Slot& slot = slots_[record - 1];
    if (slot.state == has_entry) {
        Finding finding = at_entry(FindingKind::record_twice, page, entry, record);
        finding.key.assign(key.begin(), key.end());
        finding.first_page = slot.page;
        finding.first_entry = slot.entry;
        findings_.found(finding);
        second_entries_.push(SecondEntry{key_word(key), page, record, entry});
        return;
    }
    slot.key = key_word(key);
    slot.page = page;
    slot.entry = static_cast<std::uint8_t>(std::min<std::uint32_t>(entry, 255));
    slot.state = has_entry;
    if (!keys_fit_in_a_word()) {
        std::size_t kept = kept_keys_.size() / keys_.key_length;
        std::uint8_t* room = kept < MOST_KEPT_KEYS ? kept_keys_.push_room(keys_.key_length) : nullptr;
        if (room) {
            std::fill_n(room, keys_.key_length, std::uint8_t{' '});
            std::copy_n(key.begin(), std::min<std::size_t>(key.size(), keys_.key_length), room);
            slot.kept = static_cast<std::uint16_t>(kept + 1);
        }
    }
}

// The key bytes a word holds, when it holds them rather than their hash.
std::vector<std::uint8_t> TableCheck::key_bytes(std::uint64_t word) const {
    if (!keys_fit_in_a_word()) return {};
    return unpack(word, keys_.kind == KeyKind::numeric ? NUMERIC_KEY_SIZE : keys_.key_length);
}

std::vector<std::uint8_t> TableCheck::entry_key(const Slot& slot) const {
    if (keys_fit_in_a_word()) return key_bytes(slot.key);
    if (slot.kept == 0) return {};
    auto start = kept_keys_.begin() + static_cast<std::ptrdiff_t>((slot.kept - 1u) * keys_.key_length);
    return std::vector<std::uint8_t>(start, start + keys_.key_length);
}

// The key bytes for the record just evaluated: the text padded with blanks
// or cut to the key length, or the number's eight bytes.
void TableCheck::computed_key() {
    if (keys_.kind == KeyKind::numeric) {
        std::uint64_t bits = as_bits(expression_.number());
        for (std::size_t i = 0; i < NUMERIC_KEY_SIZE; ++i) key_[i] = static_cast<std::uint8_t>(bits >> (8 * i));
        key_word_ = bits;
        return;
    }
    std::string_view text = expression_.text();
    if (keys_.encoding == KeyEncoding::text) {
        text_key(text_);
        text = text_;
    }
    std::size_t size = std::min(text.size(), key_.size());
    if (size > 0) std::memcpy(key_.data(), text.data(), size);  // a key of length 0 has no buffer
    std::fill(key_.begin() + static_cast<std::ptrdiff_t>(size), key_.end(), std::uint8_t{' '});
    key_word_ = key_word(key_);
}

bool TableCheck::same_key(std::uint64_t entry_word) const {
    if (keys_.kind == KeyKind::numeric) return as_double(entry_word) == as_double(key_word_);
    return entry_word == key_word_;
}

void TableCheck::check_record(std::uint32_t record, std::span<const std::uint8_t> bytes) {
    Slot& slot = slots_[record - 1];
    if (has_condition_ && evaluable_) {
        condition_.evaluate(bytes, record);
        if (condition_.unknown()) {
            // Whether the record belongs is not known: neither missing nor excluded.
            note_unknown_value(condition_text(), record);
            if (run_start_ != 0) report_missing_run(record - 1);
            return;
        }
        if (condition_.number() == 0) {
            // Not a record of this index: no run of missing records goes past it.
            if (run_start_ != 0) report_missing_run(record - 1);
            if (slot.state == has_entry) {
                Finding finding = at_entry(FindingKind::record_excluded, slot.page, slot.entry, record);
                finding.key = entry_key(slot);
                findings_.found(finding);
            }
            return;
        }
    }
    if (condition_unknown_) {
        // Which records belong is not known: only the keys are compared.
    } else if (slot.state != has_entry) {
        if (!keys_.unique && run_start_ == 0) run_start_ = record;
    } else if (run_start_ != 0) {
        report_missing_run(record - 1);
    }
    if (!evaluable_) return;
    expression_.evaluate(bytes, record);
    if (expression_.unknown()) {
        // The record's key is not known: its entries are not compared, and
        // in a unique index it is never the first of a missing key.
        note_unknown_value(expression_text(), record);
        for (; next_second_entry_ < second_entries_.size() && second_entries_[next_second_entry_].record == record;
             ++next_second_entry_) {
        }
        return;
    }
    computed_key();
    if (slot.state == has_entry && !same_key(slot.key)) {
        Finding finding = at_entry(FindingKind::key_mismatch, slot.page, slot.entry, record);
        finding.key = entry_key(slot);
        finding.other_key = key_;
        findings_.found(finding);
        if (keys_.unique && held_elsewhere_.push(slot.key)) {
            slot.key = key_word_;
            slot.state = named_other;
        }
    }
    check_second_entries(record);
    if (keys_.unique && slot.state == no_entry) {
        slot.key = key_word_;
        slot.state = table_key;
    }
}

std::string TableCheck::expression_text() const {
    return std::string(reinterpret_cast<const char*>(keys_.expression.data()), keys_.expression.size());
}

std::string TableCheck::condition_text() const {
    return std::string(reinterpret_cast<const char*>(keys_.condition.data()), keys_.condition.size());
}

// Once a run: the first record whose value the expression cannot give.
void TableCheck::note_unknown_value(const std::string& expression, std::uint32_t record) {
    if (unknown_noted_) return;
    unknown_noted_ = true;
    Finding note;
    note.kind = FindingKind::expression_not_evaluated;
    note.expression = expression;
    note.reason = "an empty DateTime (record " + std::to_string(record) +
                  " the first) has no text or date Visual FoxPro's documentation gives; "
                  "such records are not compared";
    findings_.found(note);
}

// The record's second entries (they come in record order), against the key
// just computed.
void TableCheck::check_second_entries(std::uint32_t record) {
    for (; next_second_entry_ < second_entries_.size() && second_entries_[next_second_entry_].record == record;
         ++next_second_entry_) {
        const SecondEntry& second = second_entries_[next_second_entry_];
        if (keys_.unique) held_elsewhere_.push(second.key);
        if (same_key(second.key)) continue;
        Finding finding = at_entry(FindingKind::key_mismatch, second.page, second.entry, record);
        finding.key = key_bytes(second.key);
        finding.other_key = key_;
        findings_.found(finding);
    }
}

void TableCheck::report_missing_run(std::uint32_t through) {
    Finding finding;
    finding.kind = FindingKind::record_missing;
    finding.record = run_start_;
    finding.through = through;
    findings_.found(finding);
    run_start_ = 0;
}

bool TableCheck::finish() {
    settle_entries();
    // In record order, each record's second entries in walk order.
    std::stable_sort(second_entries_.begin(), second_entries_.end(),
                     [](const SecondEntry& a, const SecondEntry& b) { return a.record < b.record; });
    if (!evaluable_) {
        // Only the entries are needed: the records need not be read.
        for (std::uint32_t record = 1; record <= records_; ++record) check_record(record, {});
    } else {
        const std::size_t length = layout_.record_length;
        const std::size_t per_block = records_per_block();
        for (std::uint32_t first = 1; first <= records_;) {
            std::uint32_t count = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(per_block, static_cast<std::uint64_t>(records_) - first + 1));
            std::span<std::uint8_t> into(block_.get(), count * length);
            std::optional<std::size_t> got = table_.read(layout_.record_offset(first), into);
            if (!got || *got < into.size()) return false;
            for (std::uint32_t i = 0; i < count; ++i) {
                check_record(first + i, into.subspan(i * length, length));
            }
            first += count;
        }
    }
    if (run_start_ != 0) report_missing_run(records_);
    if (keys_.unique && evaluable_) report_missing_keys();
    return true;
}

// In a unique index only the first record of each key value has an entry.
// The slots are sorted by key, then record, which shows each key value no
// entry holds and its first record: missing when no entry names that
// record either. Then they are put back in record order, so that those
// records are reported in order.
void TableCheck::report_missing_keys() {
    Slot* begin = slots_.get();
    Slot* end = begin + records_;
    for (std::uint32_t i = 0; i < records_; ++i) begin[i].page = i + 1;
    std::sort(begin, end, [](const Slot& a, const Slot& b) {
        if (a.key != b.key) return a.key < b.key;
        return a.page < b.page;
    });
    std::sort(held_elsewhere_.begin(), held_elsewhere_.end());
    for (Slot* group = begin; group != end;) {
        Slot* next = group;
        bool held = std::binary_search(held_elsewhere_.begin(), held_elsewhere_.end(), group->key);
        for (; next != end && next->key == group->key; ++next) held = held || next->state == has_entry;
        if (!held && group->state == table_key) group->state = first_of_missing_key;
        group = next;
    }
    for (std::uint32_t i = 0; i < records_; ++i) {
        while (begin[i].page != i + 1) std::swap(begin[i], begin[begin[i].page - 1]);
    }
    // The slots hold only a hash of long keys: the first records reported
    // are read again for the key to show.
    std::vector<std::uint8_t> record(layout_.record_length);
    std::size_t reread = 0;
    for (std::uint32_t i = 0; i < records_; ++i) {
        if (begin[i].state != first_of_missing_key) continue;
        Finding finding;
        finding.kind = FindingKind::key_missing;
        finding.record = i + 1;
        if (keys_fit_in_a_word()) {
            finding.other_key = unpack(begin[i].key, key_.size());
        } else if (reread++ < MOST_KEYS_READ_AGAIN) {
            std::optional<std::size_t> got = table_.read(layout_.record_offset(i + 1), record);
            if (got && *got == record.size()) {
                expression_.evaluate(record);
                computed_key();
                finding.other_key = key_;
            }
        }
        findings_.found(finding);
    }
}

}  // namespace keyrake::check
