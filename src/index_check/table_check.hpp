// The record checks against the table an index indexes: every leaf entry
// names a record the table holds, once; every record has its entry (or, in a
// unique index, every key value its entry); and each entry's key is the key
// the index's expression gives for its record.
//
// Memory: one 16-byte slot per record the table's file holds, whatever its
// header claims, and fixed buffers; the table is read once, in order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "index_check/bounded_list.hpp"
#include "index_check/finding.hpp"
#include "index_check/heap_array.hpp"
#include "index_format/node_page.hpp"  // keyrake::KeyKind
#include "table_format/key_expression.hpp"
#include "table_format/table_header.hpp"

namespace keyrake::check {

// The table file's bytes, read in order in large blocks.
class TableSource {
public:
    virtual ~TableSource() = default;
    // Up to into.size() bytes from `offset`: the count delivered (fewer only
    // at the end of the file, 0 past it), or nullopt when the read failed.
    virtual std::optional<std::size_t> read(std::uint64_t offset, std::span<std::uint8_t> into) = 0;
    // Why the last read that failed did, in the system's words ("Is a
    // directory"); empty when there is nothing to say.
    virtual std::string read_failure() const { return {}; }
};

// How an index stores the value its expression gives: numbers as binary
// doubles (and character values as text), or every value as text: numbers
// as STR() gives them with the sign folded into the digits, dates as DTOS(),
// logicals as T or F.
enum class KeyEncoding { binary_numbers, text };

// What the record checks need of the index.
struct IndexKeys {
    KeyKind kind;                 // character or numeric
    std::uint16_t key_length;     // bytes compared: header key length, at most stride - 8; 8 for numeric
    bool unique;                  // the header's unique flag is set
    std::span<const std::uint8_t> expression;  // the key expression, up to its zero byte
    KeyEncoding encoding = KeyEncoding::binary_numbers;
    std::uint16_t decimals = 0;   // a numeric key's decimal places, when numbers are text
    // The FOR condition, up to its zero byte: empty when every record belongs.
    std::span<const std::uint8_t> condition = {};
};

enum class TableProblem { none, unreadable, not_a_table };

class TableCheck {
public:
    TableCheck(TableSource& table, const IndexKeys& keys, FindingSink& findings);
    // Reads the table header and field descriptors, finds the records the
    // file holds whole (a header that counts more is the table's damage,
    // table_records, to the sink) and compiles the key expression; an
    // expression it cannot evaluate gives the note expression_not_evaluated
    // and the record checks still run. A read that fails is `unreadable`,
    // its detail with the source's reason.
    TableProblem open();
    // Why open() refused, in words, for "keyrake-check: TABLE: <detail>".
    std::string_view problem_detail() const;
    // Whether the record checks compare keys: false when the expression is
    // not evaluated, with the reason in words.
    bool compares_keys() const { return evaluable_; }
    const std::string& not_compared_reason() const { return not_compared_; }
    // Records the table's file holds whole (never more than the header claims).
    std::uint32_t record_count() const;
    // Each leaf entry the index walk finds, in walk order. `key` is the
    // entry's key bytes (key_length of them for character keys, 8 for numeric)
    // as they lie in the page. Record 0 is reported by the walk
    // (record_zero) and ignored here. Reports record_past_end and
    // record_twice at once.
    void leaf_entry(std::uint32_t page, std::uint32_t entry, std::uint32_t record,
                    std::span<const std::uint8_t> key);
    // The entries leaf_entry holds back are applied a few entries late, so
    // that each record's slot is on its way from memory before it is used
    // (the walk reaches records in key order, the slots lie in record
    // order). This applies them all: before any other finding goes out,
    // so that findings keep the walk's order, and before finish.
    void settle_entries();
    // After the walk: reads every record in order and reports
    // record_missing (as runs), key_missing (unique index) and key_mismatch.
    // False when a read failed midway (the run then ends with status 2).
    //
    // A second entry of a record is compared with the record too (the
    // first 65,536 of them): key_mismatch when its key is not the record's,
    // so that a duplicate entry reads apart from a misdirected one.
    //
    // In a unique index, key_missing names the first record of a key value
    // no leaf entry holds, and only when no entry names that record: a
    // record named under another key is key_mismatch alone.
    //
    // The keys a finding carries: record_past_end and record_twice, the
    // entry's in `key`; key_mismatch, the entry's in `key` and the table's
    // in `other_key`; key_missing, the table's in `other_key`. A character
    // key longer than 8 bytes is kept whole for the first entries only (a
    // fixed 1 MiB of them) and read again for the first 100 key_missing
    // records: past those, that key is empty.
    bool finish();

    // One record's state, 16 bytes: the key its entry holds (the bytes
    // themselves when they fit in 8, else their hash) and where that entry
    // is. Longer keys are kept whole for the first entries, in a buffer of
    // fixed size, so that a mismatch can show them. In a unique index, after the table pass, a record without an entry
    // holds its own key there, and `page` its record number.
    struct Slot {
        std::uint64_t key = 0;
        std::uint32_t page = 0;
        std::uint8_t entry = 0;  // saturates at 255
        std::uint8_t state = 0;
        std::uint16_t kept = 0;  // 1 + the entry's place among the kept keys, or 0
    };

private:
    void apply_entry(std::uint32_t page, std::uint32_t entry, std::uint32_t record,
                     std::span<const std::uint8_t> key);
    void apply_oldest_entry();
    TableProblem refuse(TableProblem problem, std::string detail);
    TableProblem refuse_read(std::string_view what);
    TableProblem find_record_count();
    void compile_expression();
    void compile_condition();
    void text_key(std::string& out) const;
    bool keys_fit_in_a_word() const;
    std::uint64_t key_word(std::span<const std::uint8_t> key) const;
    void computed_key();
    bool same_key(std::uint64_t entry_word) const;
    void check_record(std::uint32_t record, std::span<const std::uint8_t> bytes);
    void report_missing_run(std::uint32_t through);
    void report_missing_keys();
    std::vector<std::uint8_t> entry_key(const Slot& slot) const;
    std::vector<std::uint8_t> key_bytes(std::uint64_t word) const;
    void check_second_entries(std::uint32_t record);
    std::string expression_text() const;
    std::string condition_text() const;
    void note_unknown_value(const std::string& expression, std::uint32_t record);
    Finding at_entry(FindingKind kind, std::uint32_t page, std::uint32_t entry, std::uint32_t record) const;

    TableSource& table_;
    IndexKeys keys_;
    FindingSink& findings_;
    table::TableLayout layout_;
    std::string problem_;
    std::string not_compared_;
    std::uint32_t records_ = 0;
    HeapArray<Slot> slots_;
    std::size_t records_per_block() const;
    HeapArray<std::uint8_t> block_;  // the records in hand, read in blocks
    table::KeyExpression expression_;
    bool evaluable_ = false;
    table::KeyExpression condition_;
    bool has_condition_ = false;
    bool unknown_noted_ = false;      // a record's value not known, told once
    bool condition_unknown_ = false;  // a FOR condition the check cannot evaluate: coverage is not known
    std::string text_;  // the value as text, when keys are text
    BoundedList<std::uint8_t> kept_keys_;
    // Entries held back by leaf_entry, oldest first, in a ring; each one's
    // key in its own room of pending_keys_ (key_room_ bytes a room).
    struct PendingEntry {
        std::uint32_t page;
        std::uint32_t entry;
        std::uint32_t record;
        std::uint32_t key_size;
    };
    static constexpr std::size_t PENDING_ENTRIES = 16;
    std::array<PendingEntry, PENDING_ENTRIES> pending_{};
    std::size_t pending_first_ = 0, pending_count_ = 0;
    std::vector<std::uint8_t> pending_keys_;
    std::size_t key_room_ = 0;
    std::vector<std::uint8_t> key_;  // the key the expression gives for the record in hand
    std::uint64_t key_word_ = 0;
    std::uint32_t run_start_ = 0;    // the first record of a run without entries, or 0
    // Second entries of a record, compared with it as the table is read.
    struct SecondEntry {
        std::uint64_t key;
        std::uint32_t page;
        std::uint32_t record;
        std::uint32_t entry;
    };
    BoundedList<SecondEntry> second_entries_;
    std::size_t next_second_entry_ = 0;
    // In a unique index: the keys of entries that name a record whose key is
    // another (those keys are still held by a leaf), once the record is read.
    BoundedList<std::uint64_t> held_elsewhere_;
};

}  // namespace keyrake::check
