// Numbers as the check prints them: pages in lower-case hexadecimal as
// keyrake's report has them, counts and records in decimal with thousands
// commas, numeric keys as the shortest plain decimal that reads back as the
// same double (in exponent form past 30 characters: 1.5e+170).
#pragma once

#include <cstdint>
#include <string>

namespace keyrake::check {

std::string hex_text(std::uint32_t value);
std::string decimal_text(std::uint64_t value);   // 28,849
std::string signed_text(std::int64_t value);     // -3, 1,024
std::string number_key_text(double value);       // 680.76, -0.5, 2451545
// Whether number_key_text shows `value` as a plain decimal.
bool number_is_plain(double value);
// The `count` and the noun, "1 page" or "3 pages".
std::string counted(std::uint64_t count, const char* one, const char* many);

}  // namespace keyrake::check
