// The %.10s conversion of a key window: the bytes up to the first zero byte
// or the tenth byte, each line feed written as CR LF.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <utility>

#include "index_format/byte_order.hpp"
#include "index_format/node_page.hpp"

namespace keyrake {

namespace text_detail {

constexpr std::uint64_t ONES = 0x0101010101010101u;
constexpr std::uint64_t HIGHS = 0x8080808080808080u;

// A mask with the high bit of every zero byte of v set (and possibly of
// bytes above the first zero, which the callers ignore).
constexpr std::uint64_t zero_bytes(std::uint64_t v) { return (v - ONES) & ~v & HIGHS; }

// Nonzero when some byte of v is below `limit` (at most 128).
constexpr std::uint64_t any_byte_below(std::uint64_t v, std::uint8_t limit) {
    return (v - ONES * limit) & ~v & HIGHS;
}

}  // namespace text_detail

// Copies `length` bytes of text to `out`, each line feed as CR LF; `out`
// must have room for twice `length`. Returns the end of what it wrote.
inline char* expand_line_feeds(const std::uint8_t* text, std::size_t length, char* out) {
    for (std::size_t i = 0; i < length; ++i) {
        const char c = static_cast<char>(text[i]);
        if (c == '\n') *out++ = '\r';
        *out++ = c;
    }
    return out;
}

// The scan below takes the window as eight bytes and two.
static_assert(KEY_TEXT_WIDTH == 10, "the key window is scanned as 8 + 2 bytes");

// Writes the text at `out`, which must have room for 2 * KEY_TEXT_WIDTH
// bytes; returns the characters taken from `text` and the bytes written.
inline std::pair<std::size_t, std::size_t> render_text10(std::span<const std::uint8_t> text,
                                                         char* out) {
    constexpr std::size_t WIDTH = KEY_TEXT_WIDTH;
    std::size_t length = 0;
    if (text.size() >= WIDTH) {
        // Eight bytes, then two, each scanned whole for a zero byte and a
        // line feed at once; bytes past the first zero are never shown.
        using namespace text_detail;
        const std::uint64_t low = get_u64le(text.data());
        const std::uint64_t high = get_u16le(text.data() + 8) | 0xffffffffffff0000u;
        // Most keys hold no byte up to a line feed in their first ten bytes,
        // so neither a zero nor a line feed: one test for both.
        if ((any_byte_below(low, '\n' + 1) | any_byte_below(high, '\n' + 1)) == 0) {
            std::memcpy(out, text.data(), WIDTH);
            return {WIDTH, WIDTH};
        }
        const std::uint64_t zeros_low = zero_bytes(low), zeros_high = zero_bytes(high);
        length = zeros_low ? static_cast<std::size_t>(std::countr_zero(zeros_low)) / 8
                 : zeros_high ? 8 + static_cast<std::size_t>(std::countr_zero(zeros_high)) / 8
                              : WIDTH;
        const std::uint64_t feeds_low = zero_bytes(low ^ (ONES * '\n'));
        const std::uint64_t feeds_high = zero_bytes(high ^ (ONES * '\n'));
        // A line feed counts only before the end of the text.
        const auto first_feed = feeds_low ? static_cast<std::size_t>(std::countr_zero(feeds_low)) / 8
                                : feeds_high ? 8 + static_cast<std::size_t>(std::countr_zero(feeds_high)) / 8
                                             : WIDTH;
        if (first_feed >= length) {
            std::memcpy(out, text.data(), WIDTH);
            return {length, length};
        }
    } else {
        while (length < text.size() && text[length] != 0) ++length;
    }
    return {length, static_cast<std::size_t>(expand_line_feeds(text.data(), length, out) - out)};
}

// The %.256s conversion of a longer key: the bytes up to the first zero
// byte or the 256th, each line feed as CR LF, at `out`, which must have room
// for twice as many bytes. Returns the characters taken and the bytes written.
inline constexpr std::size_t LONG_TEXT_WIDTH = 256;

inline std::pair<std::size_t, std::size_t> render_text256(std::span<const std::uint8_t> text, char* out) {
    const std::size_t scan = text.size() < LONG_TEXT_WIDTH ? text.size() : LONG_TEXT_WIDTH;
    if (scan >= 8) {
        // Eight bytes at a time, the last eight overlapping the others, each
        // word tested for a zero byte and a line feed at once: most keys
        // hold neither, and are copied a word at a time.
        using namespace text_detail;
        const std::size_t last = scan - 8;
        if (scan <= 16) {  // two words, the common key lengths
            const std::uint64_t first = get_u64le(text.data()), second = get_u64le(text.data() + last);
            if ((any_byte_below(first, '\n' + 1) | any_byte_below(second, '\n' + 1)) == 0) {
                std::memcpy(out, text.data(), 8);
                std::memcpy(out + last, text.data() + last, 8);
                return {scan, scan};
            }
        }
        std::uint64_t low = any_byte_below(get_u64le(text.data() + last), '\n' + 1);
        for (std::size_t i = 0; i < last; i += 8) low |= any_byte_below(get_u64le(text.data() + i), '\n' + 1);
        if (low == 0) {
            for (std::size_t i = 0; i < last; i += 8) std::memcpy(out + i, text.data() + i, 8);
            std::memcpy(out + last, text.data() + last, 8);
            return {scan, scan};
        }
    }
    const void* zero = std::memchr(text.data(), 0, scan);
    const std::size_t length =
        zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - text.data()) : scan;
    if (std::memchr(text.data(), '\n', length) == nullptr) {
        std::memcpy(out, text.data(), length);
        return {length, length};
    }
    return {length, static_cast<std::size_t>(expand_line_feeds(text.data(), length, out) - out)};
}

}  // namespace keyrake
