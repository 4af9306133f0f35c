// Little-endian field getters. Every integer in an index file is stored
// little-endian; each getter assembles its value byte by byte, so the result
// does not depend on the host's byte order or alignment. On a little-endian
// host the wider ones copy the bytes instead, which is the same value: a
// compiler then always takes them for the one load they are.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace keyrake {

constexpr std::uint16_t get_u16le(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

constexpr std::uint32_t get_u32le(const std::uint8_t* p) {
    if (!std::is_constant_evaluated() && std::endian::native == std::endian::little) {
        std::uint32_t value;
        std::memcpy(&value, p, sizeof value);
        return value;
    }
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

constexpr std::uint64_t get_u64le(const std::uint8_t* p) {
    if (!std::is_constant_evaluated() && std::endian::native == std::endian::little) {
        std::uint64_t value;
        std::memcpy(&value, p, sizeof value);
        return value;
    }
    return static_cast<std::uint64_t>(get_u32le(p)) |
           (static_cast<std::uint64_t>(get_u32le(p + 4)) << 32);
}

constexpr std::int8_t get_i8(const std::uint8_t* p) {
    return static_cast<std::int8_t>(p[0] < 0x80 ? p[0] : p[0] - 0x100);
}

}  // namespace keyrake
