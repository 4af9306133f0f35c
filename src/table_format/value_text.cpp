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

namespace {

// The digits of `value`'s shortest decimal form, the whole part and the fraction.
struct DecimalDigits {
    char text[400];
    std::string_view whole, fraction;
};

void shortest_digits(double value, DecimalDigits& d) {
    auto written = std::to_chars(d.text, d.text + sizeof d.text, std::fabs(value), std::chars_format::fixed);
    std::string_view digits(d.text, static_cast<std::size_t>(written.ptr - d.text));
    std::size_t point = digits.find('.');
    d.whole = digits.substr(0, point);
    d.fraction = point == std::string_view::npos ? std::string_view() : digits.substr(point + 1);
}

// The digits rounded half away from zero to `decimals` places, into
// `rounded` from a leading 0 for a carry: the whole digits run from `first`
// (no leading zeros but a lone one) to `whole_end`; returns the digits' end.
std::size_t round_digits(const DecimalDigits& d, std::size_t decimals, char (&rounded)[420],
                         std::size_t& first, std::size_t& whole_end) {
    std::size_t size = 0;
    rounded[size++] = '0';  // room for a carry
    for (char c : d.whole) rounded[size++] = c;
    whole_end = size;
    for (std::size_t i = 0; i < decimals; ++i) rounded[size++] = i < d.fraction.size() ? d.fraction[i] : '0';
    if (decimals < d.fraction.size() && d.fraction[decimals] >= '5') {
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
    first = 0;
    while (first + 1 < whole_end && rounded[first] == '0') ++first;
    return size;
}

}  // namespace

void str_text(double value, std::size_t length, std::size_t decimals, std::string& out) {
    if (!std::isfinite(value)) {
        out.assign(length, '*');
        return;
    }
    DecimalDigits digits;
    shortest_digits(value, digits);
    // When the decimals asked for do not fit, dBASE gives fewer, rounded
    // again from the value itself; rounding may carry into the whole part
    // (99.999 in 5 is "100.0"). With no decimals left the point goes too;
    // only a whole part that does not fit gives asterisks.
    for (std::size_t places = decimals + 1; places-- > 0;) {
        char rounded[420];
        std::size_t first = 0, whole_end = 0;
        const std::size_t size = round_digits(digits, places, rounded, first, whole_end);
        bool zero = true;
        for (std::size_t i = first; i < size; ++i) zero = zero && rounded[i] == '0';
        const bool negative = value < 0 && !zero;
        const std::size_t needed = (negative ? 1 : 0) + (whole_end - first) + (places > 0 ? places + 1 : 0);
        if (needed > length) continue;
        out.assign(length - needed, ' ');
        if (negative) out.push_back('-');
        out.append(rounded + first, whole_end - first);
        if (places > 0) {
            out.push_back('.');
            out.append(rounded + whole_end, places);
        }
        return;
    }
    out.assign(length, '*');
}

}  // namespace keyrake::table
