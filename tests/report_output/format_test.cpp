// The conversions the report renders, and line ends.
#include <gtest/gtest.h>

#include <cstdio>

#include "report_output/report_printer.hpp"
#include "support/memory_files.hpp"

namespace keyrake::testing {
namespace {

// The view carries its own length, so zero bytes inside it survive; a test that needs one builds
// the string_view with an explicit length, as a plain literal would be cut at its first zero.
// Nothing is copied, so the characters must outlive the span.
std::span<const std::uint8_t> bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Returns the text that reached the sink together with print's own count; the two differ once a
// line feed is expanded. deliver() must come before sink.text is read, or text still held for a
// block could be absent.
template <FormatText F, typename... Args>
std::pair<std::string, int> render(const Args&... args) {
    StringSink sink;
    ReportPrinter report(sink, Delivery::in_blocks);
    const int count = report.print<F>(args...);
    report.deliver();
    return {sink.text, count};
}

TEST(Hex32, RendersWithoutPrefixOrLeadingZeros) {
    EXPECT_EQ(render<"%lx">(std::uint32_t{0}).first, "0");
    EXPECT_EQ(render<"%lx">(std::uint32_t{0xf}).first, "f");
    EXPECT_EQ(render<"%lx">(std::uint32_t{0x10}).first, "10");
    EXPECT_EQ(render<"%lx">(std::uint32_t{0xabcdef}).first, "abcdef");
    EXPECT_EQ(render<"%lx">(std::uint32_t{0x80000000}).first, "80000000");
    EXPECT_EQ(render<"%lx">(static_cast<std::uint32_t>(-1)).first, "ffffffff");
}

TEST(Hex32, MatchesPrintfOnEveryLengthAndDigit) {
    // The fixed seed makes a run repeatable, and it must not be zero, since xorshift would then
    // yield zero for ever.
    std::uint64_t seed = 88172645463325252u;
    for (int i = 0; i < 20000; ++i) {
        seed ^= seed << 13, seed ^= seed >> 7, seed ^= seed << 17;  // xorshift
        const auto value = static_cast<std::uint32_t>(seed >> (seed % 32));
        char expected[16];
        // Plain %x fits here because the value is passed as an unsigned int; %lx would expect an
        // unsigned long, which is 64 bits wide on some platforms.
        std::snprintf(expected, sizeof expected, "%x", value);
        ASSERT_EQ(render<"%lx">(value).first, expected);
    }
}

TEST(Hex16, RendersSixteenBitValues) {
    EXPECT_EQ(render<"%x">(std::uint16_t{0}).first, "0");
    EXPECT_EQ(render<"%x">(std::uint16_t{0x1f}).first, "1f");
    EXPECT_EQ(render<"%x">(std::uint16_t{0xffff}).first, "ffff");
}

TEST(Decimal16, RendersSignOnlyWhenNegative) {
    EXPECT_EQ(render<"%d">(std::int16_t{0}).first, "0");
    EXPECT_EQ(render<"%d">(std::int16_t{64}).first, "64");
    EXPECT_EQ(render<"%d">(std::int16_t{-1}).first, "-1");
    EXPECT_EQ(render<"%d">(std::int16_t{-128}).first, "-128");
    EXPECT_EQ(render<"%d">(std::int16_t{32767}).first, "32767");
    // The magnitude 32768 does not fit in a std::int16_t, so the digits cannot come from a
    // negation kept in 16 bits.
    EXPECT_EQ(render<"%d">(std::int16_t{-32768}).first, "-32768");
}

TEST(Text, StopsAtTheZeroByteOrTheEndOfTheBuffer) {
    EXPECT_EQ(render<"'%s'">(bytes(std::string_view("ab\0cd", 5))).first, "'ab'");
    EXPECT_EQ(render<"'%s'">(bytes("abc")).first, "'abc'");
    EXPECT_EQ(render<"'%s'">(bytes("")).first, "''");
}

TEST(Text10, StopsAtTheZeroByteOrTheTenthByte) {
    EXPECT_EQ(render<"%.10s|">(bytes("0123456789ABC")).first, "0123456789|");
    // The literal is split because "\0123" would be read as the octal escape \012 followed by '3'.
    EXPECT_EQ(render<"%.10s|">(bytes(std::string_view("\0" "123", 4))).first, "|");
    EXPECT_EQ(render<"%.10s|">(bytes(std::string_view("JAVA501\0\0\0", 10))).first, "JAVA501|");
    EXPECT_EQ(render<"%.10s|">(bytes("  pad     ")).first, "  pad     |");
}

TEST(Text10, NeverLooksPastTheTenthByteNorTheBuffer) {
    // A zero byte just past the window would stop a careless scan too late
    // or too early; the buffer given ends before the window does.
    EXPECT_EQ(render<"%.10s|">(bytes("0123456789")).first, "0123456789|");
    EXPECT_EQ(render<"%.10s|">(bytes("0123")).first, "0123|");
}

TEST(LineEnds, EveryLineFeedBecomesCrLfAndNothingElseChanges) {
    EXPECT_EQ(render<"a\n\nb\n">().first, "a\r\n\r\nb\r\n");
    // The precision limits the bytes taken from the argument, not those written: four go in and
    // six come out.
    EXPECT_EQ(render<"%.10s">(bytes("a\nb\n")).first, "a\r\nb\r\n");
    EXPECT_EQ(render<"%s">(bytes("\r\x01\x7f\x80\xff")).first, "\r\x01\x7f\x80\xff");
}

TEST(LineEnds, TenKeyBytesThatAreAllLineFeedsDoubleInSize) {
    std::string expected;
    for (int i = 0; i < 10; ++i) expected += "\r\n";
    EXPECT_EQ(render<"%.10s">(bytes("\n\n\n\n\n\n\n\n\n\n\n")).first, expected);
}

TEST(CharacterCount, CountsALineFeedAsOne) {
    // 9 characters of label, 2 hex digits and 1 line feed make 12, though the sink receives 13
    // bytes.
    EXPECT_EQ(render<"PAGE NUM %lx\n">(std::uint32_t{0x1a}).second, 12);
    EXPECT_EQ(render<"    key: %.10s\n\n">(bytes("AB\n")).second, 9 + 3 + 2);
    // The 13 is the length of "0.000000e+000".
    EXPECT_EQ(render<"    key: %e\n\n">(Binary64{0}).second, 9 + 13 + 2);
}

}  // namespace
}  // namespace keyrake::testing
