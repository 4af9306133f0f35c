// Print formats, parsed while compiling. A format is written in the code as
// a printf-style literal, "    LEFT PAGE %lx\n"; the compiler splits it into
// literal pieces (with every line feed already turned into CR LF) and the
// conversions between them, and rejects any conversion the report does not
// render.
#pragma once

#include <array>
#include <cstddef>
#include <utility>

namespace keyrake {

enum class Conversion {
    hex32,     // %lx   unsigned 32-bit, lowercase hexadecimal
    hex16,     // %x    unsigned 16-bit, lowercase hexadecimal
    dec16,     // %d    signed 16-bit, decimal
    text,      // %s    bytes up to the first zero byte
    text10,    // %.10s bytes up to the first zero byte or the tenth byte
    text256,   // %.256s bytes up to the first zero byte or the 256th byte
    exponent,  // %e    binary64, d.dddddde+ddd
};

template <std::size_t N>
struct FormatText {
    char text[N]{};
    consteval FormatText(const char (&literal)[N]) {
        for (std::size_t i = 0; i < N; ++i) text[i] = literal[i];
    }
    consteval FormatText() = default;
};

// Two formats as one: the text of the first, then of the second. Lets
// several print calls' formats, each written once, print in one call.
template <std::size_t N, std::size_t M>
consteval FormatText<N + M - 1> operator+(const FormatText<N>& first, const FormatText<M>& second) {
    FormatText<N + M - 1> joined;
    for (std::size_t i = 0; i + 1 < N; ++i) joined.text[i] = first.text[i];
    for (std::size_t i = 0; i < M; ++i) joined.text[N - 1 + i] = second.text[i];
    return joined;
}

// Literal piece k is bytes[piece_start[k] .. piece_start[k + 1]); it counts
// piece_chars[k] characters, a line feed as one. Conversion k follows piece k.
template <std::size_t N>
struct ParsedFormat {
    std::array<char, 2 * N> bytes{};
    std::array<std::size_t, N + 1> piece_start{};
    std::array<int, N> piece_chars{};
    std::array<Conversion, N> conversions{};
    std::size_t conversion_count = 0;

    constexpr std::size_t piece_size(std::size_t k) const {
        return piece_start[k + 1] - piece_start[k];
    }
};

namespace format_detail {

// Called only while compiling a format the report cannot print: not being
// constexpr, the call ends the constant evaluation, and the compiler's error
// names it. (No throw: builds without exceptions must reject formats too.)
void format_rejected(const char* why);

template <std::size_t N>
constexpr bool starts_with(const char (&text)[N], std::size_t at, const char* prefix) {
    for (std::size_t i = 0; prefix[i] != '\0'; ++i) {
        if (at + i >= N || text[at + i] != prefix[i]) return false;
    }
    return true;
}

// The conversion at text[at] (just after '%') and its length in the format.
template <std::size_t N>
constexpr std::pair<Conversion, std::size_t> conversion_at(const char (&text)[N], std::size_t at) {
    if (starts_with(text, at, "lx")) return {Conversion::hex32, 2};
    if (starts_with(text, at, "x")) return {Conversion::hex16, 1};
    if (starts_with(text, at, "d")) return {Conversion::dec16, 1};
    if (starts_with(text, at, "s")) return {Conversion::text, 1};
    if (starts_with(text, at, ".10s")) return {Conversion::text10, 4};
    if (starts_with(text, at, ".256s")) return {Conversion::text256, 5};
    if (starts_with(text, at, "e")) return {Conversion::exponent, 1};
    format_rejected("format holds a conversion the report does not render");
    return {Conversion::text, 0};
}

}  // namespace format_detail

template <FormatText F>
consteval auto parse_format() {
    constexpr std::size_t N = sizeof(F.text);
    ParsedFormat<N> parsed;
    std::size_t out = 0;
    std::size_t piece = 0;
    int chars = 0;
    for (std::size_t at = 0; at + 1 < N;) {  // the last byte is the literal's zero
        const char c = F.text[at];
        if (c == '%') {
            if (F.text[at + 1] == '%') format_detail::format_rejected("%% is not used by the report");
            auto [conversion, length] = format_detail::conversion_at(F.text, at + 1);
            parsed.conversions[piece] = conversion;
            parsed.piece_chars[piece] = chars;
            parsed.piece_start[++piece] = out;
            chars = 0;
            at += 1 + length;
            continue;
        }
        if (c == '\n') parsed.bytes[out++] = '\r';
        parsed.bytes[out++] = c;
        ++chars;
        ++at;
    }
    parsed.piece_chars[piece] = chars;
    parsed.piece_start[piece + 1] = out;
    parsed.conversion_count = piece;
    return parsed;
}

template <FormatText F>
inline constexpr auto parsed_format = parse_format<F>();

}  // namespace keyrake
