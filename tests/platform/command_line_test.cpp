// The command line as the tools see it: every argument up to the longest a
// run takes, and one more standing for any more.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/platform.hpp"

namespace keyrake::testing {
namespace {

std::vector<std::string> seen(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    const platform::CommandLine line(static_cast<int>(argv.size()), argv.data());
    std::vector<std::string> out;
    for (const std::string_view a : line.arguments()) out.emplace_back(a);
    return out;
}

TEST(CommandLine, EveryOptionReachesTheRun) {
    EXPECT_EQ(seen({"keyrake", "--format=cdx", "--tag", "NAME", "a.cdx"}),
              (std::vector<std::string>{"--format=cdx", "--tag", "NAME", "a.cdx"}));
    EXPECT_EQ(seen({"keyrake", "a.ndx"}), (std::vector<std::string>{"a.ndx"}));
    EXPECT_EQ(seen({"keyrake"}), (std::vector<std::string>{}));
}

TEST(CommandLine, TooManyArgumentsStayTooMany) {
    // Six are kept of eight: still more than any run takes, so still usage.
    EXPECT_EQ(seen({"keyrake", "--format=cdx", "--tag", "NAME", "a.cdx", "b", "c", "d", "e"}).size(), 6u);
}

}  // namespace
}  // namespace keyrake::testing
