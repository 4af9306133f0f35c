#include "table_format/table_header.hpp"

#include "index_format/byte_order.hpp"
#include "table_format/ascii.hpp"

namespace keyrake::table {
namespace {

bool same_name(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upper_ascii(a[i]) != upper_ascii(b[i])) return false;
    }
    return true;
}

Field decode_descriptor(const std::uint8_t* at) {
    Field field;
    std::size_t size = 0;
    while (size < descriptor_offset::name_size && at[descriptor_offset::name + size] != 0) ++size;
    field.name.assign(reinterpret_cast<const char*>(at + descriptor_offset::name), size);
    while (!field.name.empty() && field.name.back() == ' ') field.name.pop_back();
    field.type = static_cast<char>(at[descriptor_offset::type]);
    field.length = at[descriptor_offset::length];
    field.decimals = at[descriptor_offset::decimals];
    field.flags = at[descriptor_offset::flags];
    if (field.type == 'C') {
        // Clipper's long character fields; dBASE leaves this byte zero.
        field.length |= static_cast<std::uint32_t>(field.decimals) << 8;
        field.decimals = 0;
    }
    return field;
}

// Visual FoxPro numbers the fields that may be NULL in their order, each a
// bit of the record's _NullFlags field, low bit first.
void number_null_bits(TableLayout& layout) {
    layout.null_flags = -1;
    if (layout.version != 0x30 && layout.version != 0x31 && layout.version != 0x32) return;
    int bit = 0;
    for (std::size_t i = 0; i < layout.fields.size(); ++i) {
        Field& field = layout.fields[i];
        if (field.type == '0' && same_name(field.name, "_NullFlags")) {
            layout.null_flags = static_cast<int>(i);
        } else if ((field.flags & 0x02) != 0) {
            field.null_bit = bit++;
        }
    }
}

}  // namespace

const Field* TableLayout::find(std::string_view name) const {
    for (const Field& field : fields) {
        if (same_name(field.name, name)) return &field;
    }
    // A table's field names are at most ten bytes: a longer name (Visual
    // FoxPro's database keeps the long one) names the field it begins with.
    if (name.size() > 10) {
        for (const Field& field : fields) {
            if (field.name.size() == 10 && same_name(field.name, name.substr(0, 10))) return &field;
        }
    }
    return nullptr;
}

std::string decode_prefix(std::span<const std::uint8_t, PREFIX_SIZE> prefix, TableLayout& layout) {
    layout.version = prefix[table_offset::version];
    layout.code_page = prefix[table_offset::code_page];
    layout.claimed_records = get_u32le(&prefix[table_offset::record_count]);
    layout.header_length = get_u16le(&prefix[table_offset::header_length]);
    layout.record_length = get_u16le(&prefix[table_offset::record_length]);
    if (layout.header_length < PREFIX_SIZE + 1) {
        return "its header length " + std::to_string(layout.header_length) +
               " leaves no room for the field descriptors' end";
    }
    if (layout.record_length == 0) return "its record length is 0";
    return {};
}

std::string decode_fields(std::span<const std::uint8_t> header, TableLayout& layout) {
    layout.fields.clear();
    std::uint64_t offset = 1;  // after the deletion flag
    for (std::size_t at = PREFIX_SIZE;; at += DESCRIPTOR_SIZE) {
        if (at < header.size() && header[at] == DESCRIPTORS_END) break;
        if (at >= layout.header_length) break;  // descriptors that fill the header, unended
        // Descriptors that fill the header but for its last byte, ended by
        // another byte than 0x0D (as some writers leave it).
        if (at + 1 == layout.header_length && !layout.fields.empty()) break;
        if (at + DESCRIPTOR_SIZE > layout.header_length) {
            return "its field descriptors run past its header length " +
                   std::to_string(layout.header_length);
        }
        if (at + DESCRIPTOR_SIZE > header.size()) {
            return "the file ends inside its header";
        }
        Field field = decode_descriptor(&header[at]);
        field.offset = static_cast<std::uint32_t>(offset);
        offset += field.length;
        layout.fields.push_back(std::move(field));
    }
    number_null_bits(layout);
    if (offset > layout.record_length) {
        return "its fields take " + std::to_string(offset) + " bytes of a record of " +
               std::to_string(layout.record_length);
    }
    return {};
}

}  // namespace keyrake::table
