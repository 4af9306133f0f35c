#include "expected_report.hpp"

#include <cstdio>

namespace keyrake::testing {
std::string hex(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%x", value);
    return text;
}

std::string crlf(std::string_view text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

std::string page_head_text(std::uint32_t page, std::uint32_t key_count) {
    return "********************************************\nPAGE NUM " + hex(page) +
           "\nNUM KEY RECS THIS PAGE " + hex(key_count) + "\n\n";
}

std::string entry_text(std::uint32_t left, std::uint32_t record, const std::string& key) {
    return "    LEFT PAGE " + hex(left) + "\n    dbf rec num " + hex(record) + "\n    key: " + key +
           "\n\n";
}

std::string right_page_text(std::uint32_t right) { return "\n    RIGHT PAGE " + hex(right) + "\n\n\n"; }

std::string page_text(std::uint32_t page, std::uint32_t key_count, const std::string& entries,
                      std::uint32_t right) {
    return page_head_text(page, key_count) + entries + right_page_text(right);
}

}  // namespace keyrake::testing
