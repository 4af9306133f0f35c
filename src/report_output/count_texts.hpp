// The text of a format whose conversions are all small counts (%x of values
// below Limit), printed once for every value and then copied: the entries
// of a leaf of short keys repeat a handful of duplicate and trailing counts,
// and a copy of a few words costs less than rendering each count and the
// text around it. Built on first use, so that a report that never needs it
// never formats it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "report_output/report_printer.hpp"

namespace keyrake {

template <FormatText F, std::size_t Limit, std::size_t Counts>
class CountTexts {
    static_assert(Counts == 1 || Counts == 2, "one or two counts");
    static constexpr std::size_t VALUES = Counts == 1 ? Limit : Limit * Limit;

public:
    // Each text's slot, whole 16-byte words: put() copies the slot.
    static constexpr std::size_t SLOT = (ReportPrinter::most_bytes<F>() + 15) / 16 * 16;

    // Prints the text of count `a` (and `b`, for two) at `out`, which must
    // have SLOT bytes of room; returns the end of the text. Every count is
    // below Limit. Where the texts cannot be had (no memory for them), the
    // counts are printed as they come.
    char* put(ReportPrinter& printer, char* out, std::size_t a, std::size_t b = 0) {
        if (!texts_ && !build(printer)) return print(printer, out, a, b);
        const std::size_t i = Counts == 1 ? a : a * Limit + b;
        std::memcpy(out, texts_->bytes[i].data(), SLOT);
        return out + texts_->length[i];
    }

private:
    struct Texts {
        std::array<std::array<char, SLOT>, VALUES> bytes;
        std::array<std::uint8_t, VALUES> length;
    };
    static_assert(SLOT <= 255, "a text's length fits its byte");

    static char* print(ReportPrinter& printer, char* out, std::size_t a, std::size_t b) {
        if constexpr (Counts == 1) {
            return printer.put_at<F>(out, static_cast<std::uint16_t>(a));
        } else {
            return printer.put_at<F>(out, static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b));
        }
    }

    bool build(ReportPrinter& printer) {
        texts_.reset(new (std::nothrow) Texts);
        if (!texts_) return false;
        for (std::size_t i = 0; i < VALUES; ++i) {
            char* slot = texts_->bytes[i].data();
            char* end = Counts == 1 ? print(printer, slot, i, 0) : print(printer, slot, i / Limit, i % Limit);
            texts_->length[i] = static_cast<std::uint8_t>(end - slot);
        }
        return true;
    }

    std::unique_ptr<Texts> texts_;
};

}  // namespace keyrake
