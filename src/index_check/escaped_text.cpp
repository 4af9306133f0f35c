#include "index_check/escaped_text.hpp"

namespace keyrake::check {
namespace {

constexpr char HEX[] = "0123456789abcdef";

// The length of the well-formed UTF-8 sequence at the start of `s`, or 0.
std::size_t utf8_length(std::string_view s) {
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char lead = b(0);
    std::size_t n = 0;
    std::uint32_t low = 0;
    if (lead >= 0xc2 && lead <= 0xdf) {
        n = 2;
        low = 0x80;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        n = 3;
        low = 0x800;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        n = 4;
        low = 0x10000;
    } else {
        return 0;
    }
    if (s.size() < n) return 0;
    std::uint32_t code = lead & (0x7fu >> n);
    for (std::size_t i = 1; i < n; ++i) {
        if ((b(i) & 0xc0) != 0x80) return 0;
        code = (code << 6) | (b(i) & 0x3fu);
    }
    if (code < low || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) return 0;
    return n;
}

}  // namespace

std::string printable_text(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (const std::uint8_t c : bytes) {
        if (c >= 0x20 && c < 0x7f && c != '\\' && c != '"') {
            text += static_cast<char>(c);
        } else {
            text += "\\x";
            text += HEX[c >> 4];
            text += HEX[c & 15];
        }
    }
    return text;
}

std::string json_string(std::string_view bytes) {
    std::string text = "\"";
    while (!bytes.empty()) {
        const auto c = static_cast<unsigned char>(bytes[0]);
        std::size_t used = 1;
        if (c == '"' || c == '\\') {
            text += '\\';
            text += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7f) {
            text += static_cast<char>(c);
        } else if (const std::size_t n = c >= 0x80 ? utf8_length(bytes) : 0; n > 0) {
            text.append(bytes.substr(0, n));
            used = n;
        } else {
            text += "\\u00";
            text += HEX[c >> 4];
            text += HEX[c & 15];
        }
        bytes.remove_prefix(used);
    }
    return text + "\"";
}

}  // namespace keyrake::check
