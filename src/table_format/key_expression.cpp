#include "table_format/key_expression.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "index_format/byte_order.hpp"
#include "table_format/ascii.hpp"
#include "table_format/expression_parser.hpp"
#include "table_format/field_value.hpp"
#include "table_format/value_text.hpp"

namespace keyrake::table {
namespace {

// STR's widest result; dBASE's own limit is far below.
constexpr std::size_t MAX_STR_LENGTH = 255;
constexpr std::size_t MAX_STR_DECIMALS = 15;


// A count from a number argument: truncated toward zero, clamped.
std::size_t count_of(double value, std::size_t most) {
    if (!(value > 0)) return 0;
    if (value >= static_cast<double>(most)) return most;
    return static_cast<std::size_t>(value);
}

}  // namespace

std::string KeyExpression::compile(std::string_view text, const TableLayout& layout) {
    nodes_.clear();
    ansi_case_ = layout.ansi_case();
    std::string error = parse_expression(text, layout, nodes_);
    if (!error.empty()) nodes_.clear();
    return error;
}

ValueType KeyExpression::type() const { return nodes_.empty() ? ValueType::character : nodes_.back().type; }

namespace {

// Negative, zero or positive as a sorts before, with or after b; text byte
// by byte, a shorter text before a longer one it begins.
int compare_values(const KeyExpression::Node& a, const KeyExpression::Node& b) {
    if (a.type == ValueType::character) return a.text.compare(b.text) < 0 ? -1 : (a.text == b.text ? 0 : 1);
    return a.number < b.number ? -1 : (b.number < a.number ? 1 : 0);
}

// Clipper's '=' on text, as SET EXACT OFF leaves it: the left text begins
// with the right one.
bool loosely_equal(const KeyExpression::Node& a, const KeyExpression::Node& b) {
    if (a.type == ValueType::character) return a.text.compare(0, b.text.size(), b.text) == 0;
    return a.number == b.number;
}

void pad(const std::string& text, std::size_t length, const std::string& fill, bool left, std::string& out) {
    const char c = fill.empty() ? ' ' : fill[0];
    if (text.size() >= length) {
        out.assign(text, 0, length);
        return;
    }
    out.assign(left ? length - text.size() : 0, c);
    out.append(text);
    out.append(left ? 0 : length - text.size(), c);
}

// BINTOC(): the integer part of `value` in `size` bytes, most significant
// first, its sign bit toggled so that the bytes sort as the numbers. A
// value out of the size's range (one Visual FoxPro refuses to convert)
// keeps its low bytes.
void bintoc_text(double value, std::size_t size, std::string& out) {
    const double whole = std::isfinite(value) ? std::trunc(value) : 0;
    const double limit = 9.0e18;  // within int64_t: only the low bytes matter
    const auto n = static_cast<std::uint64_t>(static_cast<std::int64_t>(std::clamp(whole, -limit, limit)));
    out.resize(size);
    for (std::size_t i = 0; i < size; ++i) out[i] = static_cast<char>(n >> (8 * (size - 1 - i)));
    if (size > 0) out[0] = static_cast<char>(static_cast<unsigned char>(out[0]) ^ 0x80);
}

// Visual FoxPro's fields that hold numbers in binary, little-endian: a
// 4-byte integer, an 8-byte currency in ten-thousandths, an 8-byte double.
bool binary_field(const Field& field, std::span<const std::uint8_t> bytes) {
    return (field.type == 'I' && bytes.size() == 4) || ((field.type == 'Y' || field.type == 'B') && bytes.size() == 8);
}

double binary_number(char type, std::span<const std::uint8_t> bytes) {
    std::uint64_t bits = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) bits = (bits << 8) | bytes[i];
    if (type == 'I') return static_cast<double>(static_cast<std::int32_t>(static_cast<std::uint32_t>(bits)));
    if (type == 'Y') return static_cast<double>(static_cast<std::int64_t>(bits)) / 10000.0;
    return std::bit_cast<double>(bits);
}

constexpr double MS_PER_DAY = 86400000.0;

// Visual FoxPro's DateTime field: the Julian day number, then the
// milliseconds since midnight, each a 32-bit little-endian integer; as
// milliseconds since the start of Julian day 0 (an empty field is 0).
double datetime_value(std::span<const std::uint8_t> bytes) {
    if (bytes.size() != 8) return 0;
    const std::uint32_t day = get_u32le(bytes.data());
    const std::uint32_t ms = get_u32le(bytes.data() + 4);
    return static_cast<double>(day) * MS_PER_DAY + static_cast<double>(ms);
}

// TTOC(t, 1) "yyyymmddhhmmss" or TTOC(t, 3) "yyyy-mm-ddThh:mm:ss"; false
// (and blanks) for an empty DateTime or one past the years of four digits,
// whose text Visual FoxPro does not document.
bool datetime_text(double moment, int form, std::string& out) {
    const std::size_t length = form == 3 ? 19 : 14;
    if (!(moment >= MS_PER_DAY) || !std::isfinite(moment)) {
        out.assign(length, ' ');
        return false;
    }
    const double day = std::floor(moment / MS_PER_DAY);
    const auto seconds = static_cast<long>((moment - day * MS_PER_DAY) / 1000);
    std::string date;
    date_text(day, date);
    if (date[0] == ' ') {
        out.assign(length, ' ');
        return false;
    }
    const long parts[3] = {seconds / 3600, seconds / 60 % 60, seconds % 60};
    out.clear();
    if (form == 3) {
        out.append(date, 0, 4).append(1, '-').append(date, 4, 2).append(1, '-').append(date, 6, 2).append(1, 'T');
    } else {
        out.append(date);
    }
    for (int i = 0; i < 3; ++i) {
        if (form == 3 && i > 0) out.append(1, ':');
        out.append(1, static_cast<char>('0' + parts[i] / 10 % 10)).append(1, static_cast<char>('0' + parts[i] % 10));
    }
    return true;
}

// Windows-1252's upper case: ASCII, the accented letters 0xE0-0xFE but
// for the division sign, and the four letters of 0x9A-0x9F.
char upper_ansi(char c) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0xE0 && b != 0xF7 && b != 0xFF) return static_cast<char>(b - 0x20);
    if (b == 0x9A || b == 0x9C || b == 0x9E) return static_cast<char>(b - 0x10);
    if (b == 0xFF) return static_cast<char>(0x9F);
    return upper_ascii(c);
}

// Whether the record's _NullFlags bit for `field` is set.
bool is_null(const Field& field, const Field& flags, std::span<const std::uint8_t> record) {
    const std::size_t at = flags.offset + static_cast<std::size_t>(field.null_bit) / 8;
    return at < record.size() && at < std::size_t{flags.offset} + flags.length &&
           (record[at] & (1u << (field.null_bit % 8))) != 0;
}

// A character field's bytes as its node's text. The field has the same
// length in every record, so its bytes overwrite the record before's in
// place, without the general assignment's cost, which a key of one field
// would pay for every record.
void copy_field_text(std::span<const std::uint8_t> bytes, std::string& text) {
    if (text.size() == bytes.size()) {
        std::copy(bytes.begin(), bytes.end(), text.begin());
    } else {
        text.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
}

}  // namespace

void KeyExpression::evaluate(std::span<const std::uint8_t> record, std::uint32_t record_number) {
    unknown_ = false;
    for (Node& node : nodes_) {
        const Node* a = node.arg_count > 0 ? &nodes_[node.args[0]] : nullptr;
        const Node* b = node.arg_count > 1 ? &nodes_[node.args[1]] : nullptr;
        const Node* c = node.arg_count > 2 ? &nodes_[node.args[2]] : nullptr;
        switch (node.op) {
        case Op::field: {
            const Field& field = *node.field;
            std::span<const std::uint8_t> bytes;
            if (field.offset < record.size()) {
                bytes = record.subspan(field.offset, std::min<std::size_t>(field.length, record.size() - field.offset));
            }
            if (node.null_flags && is_null(field, *node.null_flags, record)) {
                // NULL as Visual FoxPro's indexes hold it: zero bytes, or
                // the lowest number.
                node.text.assign(bytes.size(), '\0');
                node.number = node.type == ValueType::logical ? 0 : -std::numeric_limits<double>::infinity();
            } else if (node.type == ValueType::character) {
                copy_field_text(bytes, node.text);
            } else if (node.type == ValueType::numeric) {
                node.number = binary_field(field, bytes) ? binary_number(field.type, bytes) : parse_number(bytes);
            } else if (node.type == ValueType::date) {
                node.number = julian_day(bytes);
            } else if (node.type == ValueType::datetime) {
                node.number = datetime_value(bytes);
            } else {
                std::uint8_t v = bytes.empty() ? ' ' : bytes[0];
                node.number = v == 'T' || v == 't' || v == 'Y' || v == 'y' ? 1 : 0;
            }
            break;
        }
        case Op::text_literal:
        case Op::number_literal: break;
        case Op::concat:
            node.text.assign(a->text);
            node.text.append(b->text);
            break;
        case Op::concat_moving_blanks: {
            std::size_t kept = a->text.find_last_not_of(' ');
            kept = kept == std::string::npos ? 0 : kept + 1;
            node.text.assign(a->text, 0, kept);
            node.text.append(b->text);
            node.text.append(a->text.size() - kept, ' ');
            break;
        }
        case Op::add: node.number = a->number + b->number; break;
        case Op::subtract: node.number = a->number - b->number; break;
        case Op::multiply: node.number = a->number * b->number; break;
        case Op::divide: node.number = a->number / b->number; break;
        case Op::negate: node.number = -a->number; break;
        case Op::upper:
            node.text.assign(a->text);
            for (char& ch : node.text) ch = ansi_case_ ? upper_ansi(ch) : upper_ascii(ch);
            break;
        case Op::lower:
            node.text.assign(a->text);
            for (char& ch : node.text) ch = lower_ascii(ch);
            break;
        case Op::dtos: date_text(a->number, node.text); break;
        case Op::str:
            str_text(a->number, b != nullptr ? std::max<std::size_t>(1, count_of(b->number, MAX_STR_LENGTH)) : 10,
                     c != nullptr ? count_of(c->number, MAX_STR_DECIMALS) : 0, node.text);
            break;
        case Op::substr: {
            std::size_t size = a->text.size();
            std::size_t start = std::max<std::size_t>(1, count_of(b->number, size + 1)) - 1;
            std::size_t count = c != nullptr ? count_of(c->number, size) : size;
            node.text.assign(a->text, std::min(start, size), count);
            break;
        }
        case Op::left: node.text.assign(a->text, 0, count_of(b->number, a->text.size())); break;
        case Op::right: {
            std::size_t count = count_of(b->number, a->text.size());
            node.text.assign(a->text, a->text.size() - count, count);
            break;
        }
        case Op::rtrim: {
            std::size_t kept = a->text.find_last_not_of(' ');
            node.text.assign(a->text, 0, kept == std::string::npos ? 0 : kept + 1);
            break;
        }
        case Op::ltrim: {
            std::size_t first = a->text.find_first_not_of(' ');
            node.text.assign(a->text, first == std::string::npos ? a->text.size() : first);
            break;
        }
        case Op::val:
            node.number = parse_number({reinterpret_cast<const std::uint8_t*>(a->text.data()), a->text.size()});
            break;
        case Op::alltrim: {
            const std::size_t first = a->text.find_first_not_of(' ');
            const std::size_t last = a->text.find_last_not_of(' ');
            if (first == std::string::npos) {
                node.text.clear();
            } else {
                node.text.assign(a->text, first, last - first + 1);
            }
            break;
        }
        case Op::padr:
        case Op::padl:
            pad(a->text, count_of(b->number, MAX_STR_LENGTH), c != nullptr ? c->text : std::string(),
                node.op == Op::padl, node.text);
            break;
        case Op::deleted: node.number = !record.empty() && record[0] == '*' ? 1 : 0; break;
        case Op::recno: node.number = record_number; break;
        case Op::iif: {
            const Node* chosen = a->number != 0 ? b : c;
            node.text.assign(chosen->text);
            node.number = chosen->number;
            break;
        }
        case Op::descend:
            if (node.type == ValueType::logical) {
                node.number = a->number != 0 ? 0 : 1;
                break;
            }
            node.text.assign(a->text);
            for (char& ch : node.text) ch = static_cast<char>(256 - static_cast<unsigned char>(ch));  // CHR(0) stays
            break;
        case Op::bintoc: bintoc_text(a->number, static_cast<std::size_t>(b->number), node.text); break;
        case Op::ttoc: {
            const double moment = a->type == ValueType::date ? a->number * MS_PER_DAY : a->number;
            unknown_ = !datetime_text(moment, static_cast<int>(b->number), node.text) || unknown_;
            break;
        }
        case Op::ttod: {
            const bool empty = !(a->number >= MS_PER_DAY) || !std::isfinite(a->number);
            unknown_ = unknown_ || empty;
            node.number = empty ? 0 : std::floor(a->number / MS_PER_DAY);
            break;
        }
        case Op::equal: node.number = loosely_equal(*a, *b) ? 1 : 0; break;
        case Op::exactly_equal: node.number = compare_values(*a, *b) == 0 ? 1 : 0; break;
        case Op::not_equal: node.number = loosely_equal(*a, *b) ? 0 : 1; break;
        case Op::less: node.number = compare_values(*a, *b) < 0 ? 1 : 0; break;
        case Op::less_or_equal: node.number = compare_values(*a, *b) <= 0 ? 1 : 0; break;
        case Op::greater: node.number = compare_values(*a, *b) > 0 ? 1 : 0; break;
        case Op::greater_or_equal: node.number = compare_values(*a, *b) >= 0 ? 1 : 0; break;
        case Op::logical_and: node.number = a->number != 0 && b->number != 0 ? 1 : 0; break;
        case Op::logical_or: node.number = a->number != 0 || b->number != 0 ? 1 : 0; break;
        case Op::logical_not: node.number = a->number != 0 ? 0 : 1; break;
        case Op::logical_literal: break;
        }
    }
}

std::string_view KeyExpression::text() const {
    return nodes_.empty() ? std::string_view() : std::string_view(nodes_.back().text);
}

double KeyExpression::number() const { return nodes_.empty() ? 0 : nodes_.back().number; }

}  // namespace keyrake::table
