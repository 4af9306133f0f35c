// Character classes and case as dBASE applies them to names and keys:
// ASCII letters only, whatever the code page.
#pragma once

namespace keyrake::table {

constexpr char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
constexpr char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }
constexpr bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace keyrake::table
