// The record checks against the table (the table side's interface; this
// copy stands until its implementation arrives).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "index_format/node_page.hpp"   // keyrake::KeyKind
#include "index_check/finding.hpp"

namespace keyrake::check {

// The table file's bytes, read in order in large blocks.
class TableSource {
public:
    virtual ~TableSource() = default;
    // Up to into.size() bytes from `offset`: the count delivered (fewer only
    // at the end of the file, 0 past it), or nullopt when the read failed.
    virtual std::optional<std::size_t> read(std::uint64_t offset, std::span<std::uint8_t> into) = 0;
};

// What the record checks need of the index.
struct IndexKeys {
    KeyKind kind;                 // character or numeric
    std::uint16_t key_length;     // bytes compared: header key length, at most stride - 8; 8 for numeric
    bool unique;                  // header byte 23 not zero
    std::span<const std::uint8_t> expression;  // the key expression, up to its zero byte
};

enum class TableProblem { none, unreadable, not_a_table };

class TableCheck {
public:
    TableCheck(TableSource& table, const IndexKeys& keys, FindingSink& findings);
    TableProblem open();
    std::string_view problem_detail() const;
    std::uint32_t record_count() const;
    void leaf_entry(std::uint32_t page, std::uint32_t entry, std::uint32_t record,
                    std::span<const std::uint8_t> key);
    bool finish();

private:
    TableSource& table_;
    IndexKeys keys_;
    FindingSink& findings_;
};

}  // namespace keyrake::check
