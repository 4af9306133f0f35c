// The compile-time formatted print under the text report: Report::print
// renders a format parsed while compiling, turns each line feed into CR LF,
// and delivers the bytes to a sink: at once for a terminal, otherwise in
// 512-byte blocks.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <utility>

#include "index_format/node_page.hpp"
#include "report_output/format_string.hpp"
#include "report_output/inline_hints.hpp"
#include "report_output/output_sink.hpp"
#include "report_output/render_exponent.hpp"
#include "report_output/render_integer.hpp"
#include "report_output/render_text.hpp"

namespace keyrake {

enum class Delivery {
    each_call,  // a terminal: each call's text is written before it returns
    in_blocks,  // a file or pipe: written 512 bytes at a time, and at the end
};

// The argument type each conversion takes.
template <Conversion C> struct ConversionArg;
template <> struct ConversionArg<Conversion::hex32> { using type = std::uint32_t; };
template <> struct ConversionArg<Conversion::hex16> { using type = std::uint16_t; };
template <> struct ConversionArg<Conversion::dec16> { using type = std::int16_t; };
template <> struct ConversionArg<Conversion::text> { using type = std::span<const std::uint8_t>; };
template <> struct ConversionArg<Conversion::text10> { using type = std::span<const std::uint8_t>; };
template <> struct ConversionArg<Conversion::text256> { using type = std::span<const std::uint8_t>; };
template <> struct ConversionArg<Conversion::exponent> { using type = Binary64; };

class ReportPrinter {
public:
    static constexpr std::size_t BLOCK_SIZE = 512;

    ReportPrinter(OutputSink& sink, Delivery delivery) : sink_(sink), delivery_(delivery) {}
    ReportPrinter(const ReportPrinter&) = delete;
    ReportPrinter& operator=(const ReportPrinter&) = delete;

    // Prints one format; returns the number of characters it formatted, a
    // line feed counting as one.
    template <FormatText F, typename... Args>
    int print(const Args&... args) {
        const int count = put_format<F>(args...);
        send_ready();
        return count;
    }

    // As print, for a caller that has seen delivers_in_blocks(): many calls
    // in a row (a page's entries) with no delivery test each, a format
    // without %s, and nothing returned. Whatever the sink does, under one
    // block stays pending afterwards, as after print.
    template <FormatText F, typename... Args>
    void print_in_blocks(const Args&... args) {
        static_assert(!unbounded<parsed_format<F>>(), "print_in_blocks takes no %s");
        put_format<F>(args...);
        if (pending() >= BLOCK_SIZE) send_blocks();
    }

    // As print_in_blocks of a format of one conversion, `count` times in a
    // row, the i-th with the value `argument(i)` returns: the room for as
    // many as fit taken once for them all, not once for each (a page's
    // slot table of short values).
    template <FormatText F, typename Argument>
    void print_each_in_blocks(std::size_t count, const Argument& argument) {
        constexpr const auto& format = parsed_format<F>;
        static_assert(format.conversion_count == 1 && !unbounded<format>(),
                      "print_each_in_blocks takes one conversion, not %s");
        constexpr std::size_t each = bounded_size<format>();
        constexpr std::size_t most = MAX_RESERVE / each;
        for (std::size_t done = 0; done < count;) {
            const std::size_t n = std::min(most, count - done);
            Cursor at{room(n * each), 0};
            for (std::size_t i = done; i < done + n; ++i) {
                print_pieces<format>(at, std::index_sequence<0>{}, argument(i));
            }
            filled_to(at.out);
            if (pending() >= BLOCK_SIZE) send_blocks();
            done += n;
        }
    }

    // A run of prints in blocks at a cursor the caller keeps (a leaf's
    // entries, decoded and printed in one loop): nothing of the printer is
    // read or written for each print. run_room gives at least `size` free
    // bytes and where the free room ends; put_at prints a format without
    // %s at `out`, which must have most_bytes<F>() of room, and returns the
    // end of what it wrote; run_filled takes the text up to `end` and
    // writes its whole blocks. The caller has seen delivers_in_blocks().
    struct Room {
        char* out;
        char* end;
    };
    Room run_room(std::size_t size) {
        char* out = room(size);
        return {out, staging_.data() + STAGING_SIZE};
    }
    template <FormatText F>
    static constexpr std::size_t most_bytes() {
        static_assert(!unbounded<parsed_format<F>>(), "a run takes no %s");
        return bounded_size<parsed_format<F>>();
    }
    template <FormatText F, typename... Args>
    char* put_at(char* out, const Args&... args) {
        constexpr const auto& format = parsed_format<F>;
        static_assert(format.conversion_count == sizeof...(Args), "format and arguments differ in number");
        static_assert(!unbounded<format>() && bounded_size<format>() <= MAX_RESERVE, "a run takes no %s");
        Cursor at{out, 0};
        print_pieces<format>(at, std::index_sequence_for<Args...>{}, args...);
        return at.out;
    }
    // True when no byte of a key held in words (a ShortKey) is a zero byte
    // or a line feed, so that %.256s prints its bytes as they are. Bytes of
    // the words past the key must be neither.
    template <typename Key>
    static bool prints_as_its_bytes(const Key& key) {
        using text_detail::any_byte_below;
        std::uint64_t below = any_byte_below(key.low, '\n' + 1);
        if constexpr (Key::WORDS == 2) below |= any_byte_below(key.high, '\n' + 1);
        return below == 0;
    }
    // As put_at of "%.256s" with the first `length` bytes of such a key:
    // its words stored whole when it prints as its bytes, the room past the
    // key written over by what is printed next. Needs
    // most_bytes<"%.256s">() of room.
    template <typename Key>
    char* put_key_words(char* out, const Key& key, std::size_t length) {
        if (prints_as_its_bytes(key)) {
            key.store(reinterpret_cast<std::uint8_t*>(out));
            return out + length;
        }
        return put_key_text(out, key, length);
    }
    // run_filled(out), then run_room(size): out of line, for a loop whose
    // room has run short (about once a block).
    KEYRAKE_OUT_OF_LINE Room run_refilled(char* out, std::size_t size) {
        run_filled(out);
        return run_room(size);
    }
    void run_filled(char* end) {
        filled_to(end);
        if (pending() >= BLOCK_SIZE) send_blocks();
    }
    // As print_in_blocks, of text printed before (by put_at): its bytes as
    // they stand, line ends already CR LF.
    void print_bytes_in_blocks(std::span<const char> text) {
        char* out = room(text.size());
        std::memcpy(out, text.data(), text.size());
        run_filled(out + text.size());
    }

    // put_key_words for a key with a zero byte or a line feed: out of line,
    // and handed the key's words by value, so that the caller's key need
    // not be kept in memory for it.
    template <typename Key>
    KEYRAKE_OUT_OF_LINE char* put_key_text(char* out, Key key, std::size_t length) {
        std::array<std::uint8_t, 16> bytes;
        key.store(bytes.data());
        return put_at<"%.256s">(out, std::span<const std::uint8_t>(bytes.data(), length));
    }

    // Writes out everything printed so far. Called at every end of the run.
    void deliver() { send(pending()); }

    // True when text is written in whole blocks, so that several calls'
    // text may as well be printed by one.
    bool delivers_in_blocks() const { return delivery_ == Delivery::in_blocks; }

    // True once a write to the sink has failed; later text is dropped.
    bool failed() const { return failed_; }

    // Bytes of report produced so far, written or not; CR LF counts two.
    std::uint64_t bytes_printed() const { return sent_ + pending(); }

private:
    // Room for one block still being filled plus the largest single piece
    // any conversion reserves.
    static constexpr std::size_t STAGING_SIZE = 4096;
    static constexpr std::size_t MAX_RESERVE = STAGING_SIZE - BLOCK_SIZE;

    struct Cursor {
        char* out;  // where the next byte goes, inside reserved room
        int count;  // characters formatted so far
    };

    // The most bytes a conversion writes; 0 for %s, which reserves its own
    // room as it goes.
    static constexpr std::size_t max_size(Conversion c) {
        switch (c) {
        case Conversion::hex32:
        case Conversion::hex16: return HEX32_TEXT_MAX;
        case Conversion::dec16: return DEC16_TEXT_MAX;
        case Conversion::text10: return 2 * KEY_TEXT_WIDTH;  // each byte may become CR LF
        case Conversion::text256: return 2 * LONG_TEXT_WIDTH;
        case Conversion::exponent: return EXPONENT_TEXT_MAX;
        case Conversion::text: return 0;
        }
        return 0;
    }

    template <const auto& Format>
    static constexpr bool unbounded() {
        for (std::size_t k = 0; k < Format.conversion_count; ++k) {
            if (Format.conversions[k] == Conversion::text) return true;
        }
        return false;
    }

    // The room one reservation at the start of a call covers: the whole
    // call, or for a format with %s the part before it.
    template <const auto& Format>
    static constexpr std::size_t bounded_size() {
        std::size_t size = Format.piece_size(0);
        for (std::size_t k = 0; k < Format.conversion_count; ++k) {
            if (Format.conversions[k] == Conversion::text) return size;
            size += max_size(Format.conversions[k]) + Format.piece_size(k + 1);
        }
        return size;
    }

    // Formats into the staging area, delivering nothing yet; returns the
    // characters formatted.
    template <FormatText F, typename... Args>
    int put_format(const Args&... args) {
        constexpr const auto& format = parsed_format<F>;
        static_assert(format.conversion_count == sizeof...(Args),
                      "format and arguments differ in number");
        static_assert(bounded_size<format>() <= MAX_RESERVE, "format too long for one reservation");
        Cursor at{room(bounded_size<format>()), 0};
        print_pieces<format>(at, std::index_sequence_for<Args...>{}, args...);
        filled_to(at.out);
        return at.count;
    }

    template <const auto& Format, std::size_t... I, typename... Args>
    void print_pieces(Cursor& at, std::index_sequence<I...>, const Args&... args) {
        put_piece<Format, 0>(at);
        ((put_conversion<Format, Format.conversions[I]>(at, args), put_piece<Format, I + 1>(at)), ...);
    }

    // After a %s the room reserved at the start of the call is gone: each
    // later piece of such a format asks for its own.
    template <const auto& Format>
    void room_after_text(Cursor& at, std::size_t size) {
        if constexpr (unbounded<Format>()) {
            filled_to(at.out);
            at.out = room(size);
        }
    }

    template <const auto& Format, std::size_t K>
    void put_piece(Cursor& at) {
        constexpr std::size_t size = Format.piece_size(K);
        static_assert(size <= MAX_RESERVE, "format piece too long");
        if constexpr (size > 0) {
            if constexpr (K > 0) room_after_text<Format>(at, size);
            std::memcpy(at.out, Format.bytes.data() + Format.piece_start[K], size);
            at.out += size;
        }
        at.count += Format.piece_chars[K];
    }

    template <const auto& Format, Conversion C, typename Arg>
    void put_conversion(Cursor& at, const Arg& arg) {
        static_assert(std::is_same_v<Arg, typename ConversionArg<C>::type>,
                      "argument type does not match its conversion");
        [[maybe_unused]] std::size_t chars = 0;
        if constexpr (C == Conversion::text) {
            filled_to(at.out);
            at.count += put_text(arg, arg.size());
            at.out = staging_.data() + fill_;
            return;
        } else {
            room_after_text<Format>(at, max_size(C));
            if constexpr (C == Conversion::hex32 || C == Conversion::hex16) {
                chars = render_hex(arg, at.out);
                at.out += chars;
            } else if constexpr (C == Conversion::dec16) {
                chars = render_decimal(arg, at.out);
                at.out += chars;
            } else if constexpr (C == Conversion::text256) {
                const auto [length, written] = render_text256(arg, at.out);
                chars = length;
                at.out += written;
            } else if constexpr (C == Conversion::text10) {
                const auto [length, written] = render_text10(arg, at.out);
                chars = length;
                at.out += written;
            } else {
                chars = render_exponent(arg, at.out);
                at.out += chars;
            }
        }
        at.count += static_cast<int>(chars);
    }

    // Bytes up to the first zero byte, the limit, or the end of `text`,
    // whichever comes first; none past them is looked at.
    int put_text(std::span<const std::uint8_t> text, std::size_t limit);

    // A pointer to at least `size` (<= MAX_RESERVE) free bytes. When the
    // staging area is short of them, what delivery allows is written and
    // the rest (under one block) moved to the front.
    char* room(std::size_t size) {
        if (STAGING_SIZE - fill_ < size) {
            send_ready();
            // Whatever the sink did, under one block is left: a failed sink
            // has had everything dropped, a working one every whole block.
            const std::size_t rest = pending();
            std::memmove(staging_.data(), staging_.data() + begin_, rest);
            begin_ = 0;
            fill_ = rest;
        }
        return staging_.data() + fill_;
    }
    void filled_to(const char* end) { fill_ = static_cast<std::size_t>(end - staging_.data()); }
    std::size_t pending() const { return fill_ - begin_; }
    // Writes what delivery allows now: everything for a terminal, every
    // complete 512-byte block otherwise.
    void send_ready() {
        if (delivery_ == Delivery::each_call || failed_) {
            send(pending());  // after a failure this drops it all
            return;
        }
        send_blocks();
    }
    // Every complete block, handed to the sink in one call; after a
    // failure, drops everything.
    void send_blocks() {
        const std::size_t whole = pending() / BLOCK_SIZE * BLOCK_SIZE;
        if (whole > 0) send(whole, BLOCK_SIZE);
    }
    // Writes the first `size` pending bytes, in writes of `block` bytes
    // when a block is given (`size` then a whole number of them).
    void send(std::size_t size, std::size_t block = 0);

    OutputSink& sink_;
    Delivery delivery_;
    bool failed_ = false;
    std::uint64_t sent_ = 0;  // bytes handed to the sink, or dropped after a failure
    std::size_t begin_ = 0;  // staging_[begin_, fill_) is printed but not yet written
    std::size_t fill_ = 0;
    // Blocks are written from offsets that are multiples of 512, so with
    // this alignment no block written straddles a memory page.
    alignas(STAGING_SIZE) std::array<char, STAGING_SIZE> staging_;
};

}  // namespace keyrake
