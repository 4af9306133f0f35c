// Bytes from the files made safe to print. Keys and expressions may hold
// any byte: the text form shows printable ASCII as it is (but for the quote
// and the backslash, which would make keys ambiguous) and every other
// byte as \xNN; JSON keeps well-formed UTF-8 and escapes every other byte
// as the code point of the same number (\u00NN), so its output is always
// valid JSON.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace keyrake::check {

std::string printable_text(std::span<const std::uint8_t> bytes);
// A JSON string, quotes included.
std::string json_string(std::string_view bytes);

inline std::string_view as_chars(std::span<const std::uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace keyrake::check
