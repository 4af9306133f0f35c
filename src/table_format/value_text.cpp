#include "table_format/value_text.hpp"

#include <charconv>
#include <cmath>
#include <string_view>

namespace keyrake::table {

void date_text(double day, std::string& out) {
    out.assign(8, ' ');
    if (!(day >= 1 && day < 1e9)) return;
    long j = static_cast<long>(day) + 32044;
    long g = j / 146097, dg = j % 146097;
    long c = (dg / 36524 + 1) * 3 / 4, dc = dg - c * 36524;
    long b = dc / 1461, db = dc % 1461;
    long a = (db / 365 + 1) * 3 / 4, da = db - a * 365;
    long y = g * 400 + c * 100 + b * 4 + a;
    long m = (da * 5 + 308) / 153 - 2;
    long d = da - (m + 4) * 153 / 5 + 122;
    long year = y - 4800 + (m + 2) / 12, month = (m + 2) % 12 + 1, mday = d + 1;
    if (year < 0 || year > 9999) return;
    long values[3] = {year, month, mday};
    std::size_t widths[3] = {4, 2, 2};
    std::size_t at = 0;
    for (std::size_t part = 0; part < 3; ++part) {
        long v = values[part];
        for (std::size_t i = widths[part]; i-- > 0;) {
            out[at + i] = static_cast<char>('0' + v % 10);
            v /= 10;
        }
        at += widths[part];
    }
}

void str_text(double value, std::size_t length, std::size_t decimals, std::string& out) {
    if (!std::isfinite(value)) {
        out.assign(length, '*');
        return;
    }
    char shortest[400];
    auto written = std::to_chars(shortest, shortest + sizeof shortest, std::fabs(value),
                                 std::chars_format::fixed);
    std::string_view digits(shortest, static_cast<std::size_t>(written.ptr - shortest));
    std::size_t point = digits.find('.');
    std::string_view whole = digits.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : digits.substr(point + 1);
    // Build the rounded digits, whole part first, in a buffer of their own.
    char rounded[400];
    std::size_t size = 0;
    rounded[size++] = '0';  // room for a carry
    for (char c : whole) rounded[size++] = c;
    std::size_t whole_end = size;
    for (std::size_t i = 0; i < decimals; ++i) rounded[size++] = i < fraction.size() ? fraction[i] : '0';
    if (decimals < fraction.size() && fraction[decimals] >= '5') {
        std::size_t i = size;
        while (i-- > 0) {
            if (rounded[i] == '9') {
                rounded[i] = '0';
                continue;
            }
            ++rounded[i];
            break;
        }
    }
    std::size_t first = 0;
    while (first + 1 < whole_end && rounded[first] == '0') ++first;
    bool zero = true;
    for (std::size_t i = first; i < size; ++i) zero = zero && rounded[i] == '0';
    bool negative = value < 0 && !zero;
    std::size_t needed = (negative ? 1 : 0) + (whole_end - first) + (decimals > 0 ? decimals + 1 : 0);
    if (needed > length) {
        out.assign(length, '*');
        return;
    }
    out.assign(length - needed, ' ');
    if (negative) out.push_back('-');
    out.append(rounded + first, whole_end - first);
    if (decimals > 0) {
        out.push_back('.');
        out.append(rounded + whole_end, decimals);
    }
}

}  // namespace keyrake::table
