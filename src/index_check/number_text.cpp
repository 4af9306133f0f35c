#include "index_check/number_text.hpp"

#include <array>
#include <charconv>
#include <cmath>

#include "report_output/render_integer.hpp"

namespace keyrake::check {

std::string hex_text(std::uint32_t value) {
    // keyrake's own rendering, so that a page reads here as in its report.
    std::array<char, HEX32_TEXT_MAX> digits;
    return std::string(digits.data(), render_hex(value, digits.data()));
}

std::string decimal_text(std::uint64_t value) {
    std::array<char, 20> digits{};
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    const std::size_t n = static_cast<std::size_t>(end - digits.data());
    std::string text;
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) text += ',';
        text += digits[i];
    }
    return text;
}

std::string signed_text(std::int64_t value) {
    if (value >= 0) return decimal_text(static_cast<std::uint64_t>(value));
    std::string text = "-";
    text += decimal_text(0 - static_cast<std::uint64_t>(value));
    return text;
}

namespace {

// The shortest decimal that reads back as `value`, with no exponent.
std::string fixed_text(double value) {
    // The largest double has 309 digits before the point; the smallest
    // subnormal needs 1074 after it.
    std::array<char, 1100> text{};
    const auto end = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed).ptr;
    return std::string(text.data(), end);
}

// Past this a plain decimal is more digits than a person reads.
constexpr std::size_t MOST_PLAIN_CHARACTERS = 30;

}  // namespace

bool number_is_plain(double value) {
    return std::isfinite(value) && fixed_text(value).size() <= MOST_PLAIN_CHARACTERS;
}

std::string number_key_text(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value < 0 ? "-infinity" : "infinity";
    std::string text = fixed_text(value);
    if (text.size() <= MOST_PLAIN_CHARACTERS) return text;
    std::array<char, 32> shortest{};
    const auto end =
        std::to_chars(shortest.data(), shortest.data() + shortest.size(), value, std::chars_format::scientific).ptr;
    return std::string(shortest.data(), end);
}

std::string counted(std::uint64_t count, const char* one, const char* many) {
    return decimal_text(count) + " " + (count == 1 ? one : many);
}

}  // namespace keyrake::check
