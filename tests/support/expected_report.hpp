// The walk's lines as a correct tool prints them, for expected outputs:
// text with bare line feeds, which crlf() turns into what the tool writes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace keyrake::testing {

// The text as the tool writes it: every line feed as CR LF.
std::string crlf(std::string_view text);

// A number as the report prints it: lowercase hexadecimal.
std::string hex(std::uint32_t value);

// The asterisks, the page number and the key count, and the empty line.
std::string page_head_text(std::uint32_t page, std::uint32_t key_count);
// One entry: its left page, record number and the key as shown.
std::string entry_text(std::uint32_t left, std::uint32_t record, const std::string& key);
// The right-page line and the two empty lines that close a page.
std::string right_page_text(std::uint32_t right);
// A whole page: head, entries as given, right page.
std::string page_text(std::uint32_t page, std::uint32_t key_count, const std::string& entries,
                      std::uint32_t right);

}  // namespace keyrake::testing
