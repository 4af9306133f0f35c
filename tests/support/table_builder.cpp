#include "support/table_builder.hpp"

#include <algorithm>
#include <cstring>

namespace keyrake::testing {
namespace {

void put_u16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put_u32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    put_u16(bytes, at, value & 0xFFFF);
    put_u16(bytes, at + 2, value >> 16);
}

std::uint32_t record_size(const std::vector<TableField>& fields) {
    std::uint32_t size = 1;
    for (const TableField& field : fields) size += field.length;
    return size;
}

}  // namespace

TableBuilder::TableBuilder(std::vector<TableField> fields, std::uint8_t version)
    : fields_(std::move(fields)), version_(version) {}

TableBuilder& TableBuilder::record(const std::vector<std::string>& values, bool deleted) {
    std::vector<std::uint8_t> bytes(record_size(fields_), ' ');
    bytes[0] = deleted ? '*' : ' ';
    std::size_t at = 1;
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        const TableField& field = fields_[i];
        std::string value = i < values.size() ? values[i] : std::string();
        if (value.size() > field.length) value.resize(field.length);
        bool right = field.type == 'N' || field.type == 'F';
        std::size_t start = right ? at + field.length - value.size() : at;
        std::copy(value.begin(), value.end(), bytes.begin() + static_cast<std::ptrdiff_t>(start));
        at += field.length;
    }
    records_.push_back(std::move(bytes));
    return *this;
}

std::vector<std::uint8_t> TableBuilder::bytes() const {
    std::size_t header = 32 + 32 * fields_.size() + 1;
    std::vector<std::uint8_t> out(header, 0);
    out[0] = version_;
    out[1] = 126;  // last update: 2026-01-01
    out[2] = 1;
    out[3] = 1;
    put_u32(out, 4, claimed_records.value_or(static_cast<std::uint32_t>(records_.size())));
    put_u16(out, 8, header_length.value_or(static_cast<std::uint16_t>(header)));
    put_u16(out, 10, record_length.value_or(static_cast<std::uint16_t>(record_size(fields_))));
    for (std::size_t i = 0; i < fields_.size(); ++i) {
        std::size_t at = 32 + 32 * i;
        const TableField& field = fields_[i];
        std::memcpy(&out[at], field.name.data(), std::min<std::size_t>(field.name.size(), 10));
        out[at + 11] = static_cast<std::uint8_t>(field.type);
        out[at + 16] = static_cast<std::uint8_t>(field.length);
        out[at + 17] = field.length > 255 ? static_cast<std::uint8_t>(field.length >> 8)
                                          : field.decimals;
    }
    out[header - 1] = 0x0D;
    for (const auto& record : records_) out.insert(out.end(), record.begin(), record.end());
    out.push_back(0x1A);
    return out;
}

std::optional<std::size_t> MemoryTable::read(std::uint64_t offset, std::span<std::uint8_t> into) {
    ++reads;
    if (offset >= fail_from) return std::nullopt;
    if (offset >= bytes_.size()) return 0;
    std::size_t count = std::min<std::uint64_t>(into.size(), bytes_.size() - offset);
    std::memcpy(into.data(), bytes_.data() + offset, count);
    return count;
}

void check_table_in_memory(std::span<const std::uint8_t> table, const check::IndexKeys& keys,
                           std::span<const LeafEntry> entries, check::FindingSink& findings) {
    MemoryTable source(std::vector<std::uint8_t>(table.begin(), table.end()));
    check::TableCheck check(source, keys, findings);
    if (check.open() != check::TableProblem::none) return;
    for (const LeafEntry& entry : entries) {
        std::vector<std::uint8_t> key = entry.key;
        key.resize(keys.kind == KeyKind::numeric ? 8 : keys.key_length, ' ');
        check.leaf_entry(entry.page, entry.entry, entry.record, key);
    }
    check.finish();
}

std::vector<std::uint8_t> name_amount_table() {
    TableBuilder builder({{"NAME", 'C', 10}, {"AMOUNT", 'N', 8, 2}});
    builder.record({"Smith", "123.45"});
    builder.record({"Jones", "-2.50"});
    builder.record({"Brown", "0"});
    builder.record({"Adams", "7"});
    return builder.bytes();
}

}  // namespace keyrake::testing
