// Lays out dBASE tables (.dbf) from their fields and records, for tests,
// the fuzzer's seeds and the benchmarks; and holds one in memory as the
// check's table source.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "index_check/table_check.hpp"

namespace keyrake::testing {

struct TableField {
    std::string name;
    char type = 'C';
    std::uint32_t length = 10;  // over 255 for a Clipper character field
    std::uint8_t decimals = 0;
};

class TableBuilder {
public:
    explicit TableBuilder(std::vector<TableField> fields, std::uint8_t version = 0x03);

    // A record of one text per field, each padded with blanks or cut to the
    // field's length (numbers right-aligned, as dBASE writes them).
    TableBuilder& record(const std::vector<std::string>& values, bool deleted = false);

    // The file: header, records, and the 0x1A end byte. The header's record
    // count is the records given unless `claimed_records` is set.
    std::vector<std::uint8_t> bytes() const;

    std::optional<std::uint32_t> claimed_records;
    std::optional<std::uint16_t> header_length;  // as computed when not set
    std::optional<std::uint16_t> record_length;  // as computed when not set

private:
    std::vector<TableField> fields_;
    std::uint8_t version_;
    std::vector<std::vector<std::uint8_t>> records_;
};

// NAME C(10), AMOUNT N(8,2): Smith 123.45, Jones -2.50, Brown 0, Adams 7.
std::vector<std::uint8_t> name_amount_table();

// A table's bytes in memory; reads past `fail_from` fail, for the reason
// an input/output error gives.
class MemoryTable final : public check::TableSource {
public:
    explicit MemoryTable(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::optional<std::size_t> read(std::uint64_t offset, std::span<std::uint8_t> into) override;
    std::string read_failure() const override { return "Input/output error"; }

    std::uint64_t fail_from = UINT64_MAX;
    std::size_t reads = 0;

private:
    std::vector<std::uint8_t> bytes_;
};

// A leaf entry as the index walk would report it.
struct LeafEntry {
    std::uint32_t page = 1;
    std::uint32_t entry = 0;
    std::uint32_t record = 1;
    std::vector<std::uint8_t> key;
};

// Runs the record checks over a table in memory and the given leaf entries,
// as keyrake-check does after its walk; for tests and the fuzzer.
void check_table_in_memory(std::span<const std::uint8_t> table, const check::IndexKeys& keys,
                           std::span<const LeafEntry> entries, check::FindingSink& findings);

}  // namespace keyrake::testing
