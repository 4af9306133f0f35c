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
    // Each text's slot, whole 16-byte words, its last byte the text's
    // length: put() copies the slot.
    static constexpr std::size_t SLOT = (ReportPrinter::most_bytes<F>() + 1 + 15) / 16 * 16;

    // Prints the text of count `a` (and `b`, for two) at `out`, which must
    // have SLOT bytes of room; returns the end of the text. Every count is
    // below Limit. Where the texts cannot be had (no memory for them), the
    // counts are printed as they come.
    char* put(ReportPrinter& printer, char* out, std::size_t a, std::size_t b = 0) {
        const Texts* texts = texts_.get();
        if (!texts && !(texts = build(printer))) return print(printer, out, a, b);
        const char* slot = (*texts)[Counts == 1 ? a : a * Limit + b].data();
        const auto length = static_cast<unsigned char>(slot[SLOT - 1]);
        std::memcpy(out, slot, SLOT);
        return out + length;
    }

private:
    using Texts = std::array<std::array<char, SLOT>, VALUES>;
    static_assert(SLOT <= 256, "a text's length fits its byte");

    static char* print(ReportPrinter& printer, char* out, std::size_t a, std::size_t b) {
        if constexpr (Counts == 1) {
            return printer.put_at<F>(out, static_cast<std::uint16_t>(a));
        } else {
            return printer.put_at<F>(out, static_cast<std::uint16_t>(a), static_cast<std::uint16_t>(b));
        }
    }

    const Texts* build(ReportPrinter& printer) {
        texts_.reset(new (std::nothrow) Texts);
        if (!texts_) return nullptr;
        for (std::size_t i = 0; i < VALUES; ++i) {
            char* slot = (*texts_)[i].data();
            char* end = Counts == 1 ? print(printer, slot, i, 0) : print(printer, slot, i / Limit, i % Limit);
            slot[SLOT - 1] = static_cast<char>(end - slot);
        }
        return texts_.get();
    }

    std::unique_ptr<Texts> texts_;
};

}  // namespace keyrake
