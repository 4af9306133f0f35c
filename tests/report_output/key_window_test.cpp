// The %.10s rendering of a key window, scanned eight bytes and two at a
// time, against the plain byte-by-byte definition: every byte value at
// every position, every pair of the bytes that matter at every two
// positions, and windows cut short by the end of the page.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "report_output/render_text.hpp"

namespace keyrake {
namespace {

// Bytes up to the first zero or the tenth or the end, each line feed as CR LF.
std::string plain(const std::vector<std::uint8_t>& window) {
    std::string out;
    for (std::size_t i = 0; i < window.size() && i < KEY_TEXT_WIDTH && window[i] != 0; ++i) {
        if (window[i] == '\n') out += '\r';
        out += static_cast<char>(window[i]);
    }
    return out;
}

std::size_t plain_length(const std::vector<std::uint8_t>& window) {
    std::size_t n = 0;
    while (n < window.size() && n < KEY_TEXT_WIDTH && window[n] != 0) ++n;
    return n;
}

void expect_plain(const std::vector<std::uint8_t>& window) {
    char out[2 * KEY_TEXT_WIDTH];
    const auto [length, written] = render_text10(window, out);
    ASSERT_EQ(std::string(out, written), plain(window)) << ::testing::PrintToString(window);
    ASSERT_EQ(length, plain_length(window)) << ::testing::PrintToString(window);
}

// Fillers with no byte up to a line feed, with bytes just above it, and
// with the high bit set (where a careless scan borrows across bytes).
const std::uint8_t FILLERS[] = {'A', ' ', 0x0b, 0x80, 0x8a, 0xff};

TEST(KeyWindow, EveryByteAtEveryPositionMatchesThePlainScan) {
    for (const std::uint8_t filler : FILLERS) {
        for (std::size_t at = 0; at < KEY_TEXT_WIDTH; ++at) {
            for (unsigned value = 0; value < 256; ++value) {
                std::vector<std::uint8_t> window(KEY_TEXT_WIDTH, filler);
                window[at] = static_cast<std::uint8_t>(value);
                expect_plain(window);
            }
        }
    }
}

TEST(KeyWindow, EveryPairOfTellingBytesMatchesThePlainScan) {
    const std::uint8_t telling[] = {0, '\n', 0x09, 0x0b, 0x01, 0x80, 0x8a, 0xff, 'x'};
    for (const std::uint8_t filler : FILLERS) {
        for (std::size_t i = 0; i < KEY_TEXT_WIDTH; ++i) {
            for (std::size_t j = 0; j < KEY_TEXT_WIDTH; ++j) {
                for (const std::uint8_t a : telling) {
                    for (const std::uint8_t b : telling) {
                        std::vector<std::uint8_t> window(KEY_TEXT_WIDTH, filler);
                        window[i] = a;
                        window[j] = b;
                        expect_plain(window);
                    }
                }
            }
        }
    }
}

// Windows shorter than ten bytes (the end of the page cuts them) and longer
// ones (bytes past the tenth are never shown), drawn from a small alphabet
// so that zeros and line feeds come often.
TEST(KeyWindow, RandomWindowsOfEveryLengthMatchThePlainScan) {
    std::mt19937 random(20261223);
    const std::uint8_t alphabet[] = {0, '\n', 'a', 0x09, 0x0b, 0x80, 0xff, ' '};
    for (int n = 0; n < 200000; ++n) {
        std::vector<std::uint8_t> window(random() % 13);
        for (auto& b : window) b = alphabet[random() % sizeof alphabet];
        expect_plain(window);
    }
}

}  // namespace
}  // namespace keyrake
