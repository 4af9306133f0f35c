// Keys as an .mdx holds them. Character keys are the bytes, blank-padded.
// Numeric keys are dBASE IV's 12-byte BCD: byte 0 is 0x34 plus the digits
// before the decimal point, byte 1 the digit count << 2 | 1, | 0x80 for a
// negative number, then twenty digits, two a byte, high nibble first.
// dBASE itself writes the field's width as the count; other writers write
// the count of significant digits, or the sixteen or so digits of a binary
// double written out in decimal, so the count is shown and the digits are
// read all twenty (past the count they are 0). Date keys are the Julian
// day as an 8-byte little-endian double.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace keyrake::mdx {

inline constexpr std::size_t BCD_KEY = 12;
inline constexpr std::size_t BCD_DIGITS = 20;
inline constexpr std::uint8_t BCD_BIAS = 0x34;

struct BcdNumber {
    bool negative;
    int point;           // digits before the decimal point (may be negative or past 20)
    std::uint8_t count;  // the digit count byte 1 holds
    std::uint8_t digits[BCD_DIGITS];
};

// Nothing when the key is not a BCD number: shorter than 12 bytes, byte 1
// without its low bit, or a nibble above 9.
std::optional<BcdNumber> decode_bcd(std::span<const std::uint8_t> key);

// The number as the nearest double to its first 15 significant digits,
// rounded: a double holds 15 decimal digits exactly, and digits past them
// are the noise of a double written out in decimal, not the number.
double bcd_value(const BcdNumber& number);

// The digits as plain decimal text ("-499.78", "10", "0.5"); returns the
// length written, at most BCD_TEXT.
inline constexpr std::size_t BCD_TEXT = BCD_DIGITS + 48;
std::size_t bcd_text(const BcdNumber& number, char* out);

// Three-way order of two numeric keys; a key that is no number sorts first.
int compare_bcd(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

// The little-endian double of a date key, or nothing when it is not 8 bytes.
std::optional<double> date_value(std::span<const std::uint8_t> key);

// Writes a number as decimal text with up to 6 decimals, trailing zeros
// dropped ("2451545", "2451545.5"); returns the length, at most 48.
std::size_t double_text(double value, char* out);

}  // namespace keyrake::mdx
