#include "formats/cdx/cdx_keys.hpp"

#include <array>
#include <bit>
#include <string_view>

namespace keyrake::cdx {
namespace {

char upper(std::uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c); }

// Functions whose value is text: an expression that calls one keys characters.
constexpr std::array<std::string_view, 17> TEXT_FUNCTIONS = {
    "UPPER(", "LOWER(", "STR(", "DTOS(", "DTOC(", "SUBSTR(", "LEFT(", "RIGHT(", "TRIM(",
    "ALLTRIM(", "PADR(", "PADL(", "PADC(", "TTOC(", "CHR(", "BINTOC(", "SYS(",
};

bool mentions(std::span<const std::uint8_t> text, std::string_view word) {
    if (text.size() < word.size()) return false;
    for (std::size_t at = 0; at + word.size() <= text.size(); ++at) {
        std::size_t i = 0;
        while (i < word.size() && upper(text[at + i]) == word[i]) ++i;
        if (i == word.size()) return true;
    }
    return false;
}

}  // namespace

KeyType key_type_of(std::span<const std::uint8_t> expression, std::uint16_t key_length) {
    if (key_length != 8 && key_length != 9) return KeyType::character;
    for (const std::uint8_t c : expression) {
        if (c == '"' || c == '\'' || c == '[' || c == '=' || c == '<' || c == '>') return KeyType::character;
    }
    for (const std::string_view f : TEXT_FUNCTIONS) {
        if (mentions(expression, f)) return KeyType::character;
    }
    return KeyType::number;
}

double ordered_double(std::span<const std::uint8_t, 8> key) {
    std::uint64_t bits = 0;
    for (const std::uint8_t b : key) bits = (bits << 8) | b;
    bits = (bits & 0x8000000000000000ULL) != 0 ? bits & ~0x8000000000000000ULL : ~bits;
    return std::bit_cast<double>(bits);
}

std::uint64_t ordered_bits(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    return (bits & 0x8000000000000000ULL) != 0 ? ~bits : bits | 0x8000000000000000ULL;
}

}  // namespace keyrake::cdx
