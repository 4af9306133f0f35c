// The %e conversion: d.dddddde+ddd, always three exponent digits, with the
// digits rounded twice (to 16 significant digits, then to 7 by the eighth),
// both half up, and fixed texts for infinities and NaNs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace keyrake {

// The raw bits of a little-endian binary64 key. The value is rendered from
// its bits and never loaded as a double, so a signalling NaN is shown as the
// file holds it.
struct Binary64 {
    std::uint64_t bits;
};

inline constexpr std::size_t EXPONENT_TEXT_MAX = 14;  // -1.234567e+308

// Writes the rendering of `value` at `out`, which must hold
// EXPONENT_TEXT_MAX bytes; returns the number of characters written.
std::size_t render_exponent(Binary64 value, char* out);

// The same digits by the slow, literal route: the exact decimal expansion,
// rounded half up to 16 digits, then to 7. render_exponent falls back on it
// when its fast estimate is too close to a rounding boundary to decide.
std::size_t render_exponent_exact(Binary64 value, char* out);

// The d.dddddd part for a seven-digit integer, as render_exponent writes
// it; for tests of the digit routine over every such integer.
std::string render_seven_digits(std::uint32_t leading);

}  // namespace keyrake
