// What a tag's keys hold, and how they read as values. Character keys are
// the value's bytes, their trailing blanks cut off (the trailing count) and
// put back as blanks. Numbers, dates (Julian day numbers) and currency are
// an 8-byte big-endian double with the sign bit flipped for values >= 0 and
// every bit flipped for negatives, so that byte order is number order;
// Visual FoxPro Integer fields are 4 bytes big-endian of the value plus
// 0x80000000. Binary keys are cut of trailing zero bytes.
#pragma once

#include <cstdint>
#include <span>

namespace keyrake::cdx {

enum class KeyType { character, number, integer };

// The byte a key's trailing count stands for.
constexpr std::uint8_t fill_byte(KeyType type) { return type == KeyType::character ? ' ' : 0; }

// The key type a tag's expression and key length give, with no table at
// hand: an expression of no character function, string or comparison
// whose key is 8 bytes (9 with a nullable field's leading byte) holds
// numbers; any other, characters.
KeyType key_type_of(std::span<const std::uint8_t> expression, std::uint16_t key_length);

// The double an ordered 8-byte key holds.
double ordered_double(std::span<const std::uint8_t, 8> key);
// The bits of the 8-byte ordered key of `value`.
std::uint64_t ordered_bits(double value);

}  // namespace keyrake::cdx
