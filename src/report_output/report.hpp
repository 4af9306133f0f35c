// The report: every line the tool prints goes through Report::print, which
// renders a compile-time format, turns each line feed into CR LF, and
// delivers the bytes to a sink: at once for a terminal, otherwise in
// 512-byte blocks.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <utility>

#include "report_output/format_string.hpp"
#include "report_output/output_sink.hpp"
#include "report_output/render_exponent.hpp"
#include "report_output/render_integer.hpp"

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
template <> struct ConversionArg<Conversion::exponent> { using type = Binary64; };

class Report {
public:
    static constexpr std::size_t BLOCK_SIZE = 512;

    Report(OutputSink& sink, Delivery delivery) : sink_(sink), delivery_(delivery) {}
    Report(const Report&) = delete;
    Report& operator=(const Report&) = delete;

    // Prints one format; returns the number of characters it formatted, a
    // line feed counting as one.
    template <FormatText F, typename... Args>
    int print(const Args&... args) {
        constexpr const auto& format = parsed_format<F>;
        static_assert(format.conversion_count == sizeof...(Args),
                      "format and arguments differ in number");
        const int count = print_pieces<format>(std::index_sequence_for<Args...>{}, args...);
        end_call();
        return count;
    }

    // Writes out everything printed so far. Called at every end of the run.
    void deliver();

    // True once a write to the sink has failed; later text is dropped.
    bool failed() const { return failed_; }

private:
    // Room for one block still being filled plus the largest single piece
    // any conversion reserves.
    static constexpr std::size_t STAGING_SIZE = 4096;
    static constexpr std::size_t MAX_RESERVE = STAGING_SIZE - BLOCK_SIZE;

    template <const auto& Format, std::size_t... I, typename... Args>
    int print_pieces(std::index_sequence<I...>, const Args&... args) {
        int count = put_piece<Format, 0>();
        ((count += put_conversion<Format.conversions[I]>(args), count += put_piece<Format, I + 1>()),
         ...);
        return count;
    }

    template <const auto& Format, std::size_t K>
    int put_piece() {
        constexpr std::size_t size = Format.piece_size(K);
        static_assert(size <= MAX_RESERVE, "format piece too long");
        if constexpr (size > 0) {
            std::memcpy(reserve(size), Format.bytes.data() + Format.piece_start[K], size);
            fill_ += size;
        }
        return Format.piece_chars[K];
    }

    template <Conversion C, typename Arg>
    int put_conversion(const Arg& arg) {
        static_assert(std::is_same_v<Arg, typename ConversionArg<C>::type>,
                      "argument type does not match its conversion");
        if constexpr (C == Conversion::hex32) {
            return commit(render_hex(arg, reserve(HEX32_TEXT_MAX)));
        } else if constexpr (C == Conversion::hex16) {
            return commit(render_hex(arg, reserve(HEX32_TEXT_MAX)));
        } else if constexpr (C == Conversion::dec16) {
            return commit(render_decimal(arg, reserve(DEC16_TEXT_MAX)));
        } else if constexpr (C == Conversion::text) {
            return put_text(arg, arg.size());
        } else if constexpr (C == Conversion::text10) {
            return put_text(arg, 10);
        } else {
            return commit(render_exponent(arg, reserve(EXPONENT_TEXT_MAX)));
        }
    }

    // Bytes up to the first zero byte, the limit, or the end of `text`,
    // whichever comes first; none past them is looked at.
    int put_text(std::span<const std::uint8_t> text, std::size_t limit);

    // A pointer to at least `size` (<= MAX_RESERVE) free bytes.
    char* reserve(std::size_t size) {
        if (STAGING_SIZE - fill_ < size) make_room();
        return staging_.data() + fill_;
    }
    std::size_t pending() const { return fill_ - begin_; }
    int commit(std::size_t size) {
        fill_ += size;
        return static_cast<int>(size);
    }
    void end_call() {
        if (delivery_ == Delivery::each_call || pending() >= BLOCK_SIZE) write_ready();
    }
    // Writes what delivery allows now: everything for a terminal, every
    // complete 512-byte block otherwise.
    void write_ready();
    // write_ready, then moves the unwritten rest (under one block) to the
    // front, so that at least MAX_RESERVE bytes are free.
    void make_room();
    void write_pending(std::size_t size);

    OutputSink& sink_;
    Delivery delivery_;
    bool failed_ = false;
    std::size_t begin_ = 0;  // staging_[begin_, fill_) is printed but not yet written
    std::size_t fill_ = 0;
    std::array<char, STAGING_SIZE> staging_;
};

}  // namespace keyrake
