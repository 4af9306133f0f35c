// The .mdx and .nsx walks tell a report that asks for it each page's level
// before the page: a report that draws the tree hears where each page lies,
// and the text the same report prints is byte for byte the plain report's.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "formats/mdx/mdx_dump.hpp"
#include "formats/mdx/mdx_report.hpp"
#include "formats/nsx/nsx_dump.hpp"
#include "formats/nsx/nsx_report.hpp"
#include "support/mdx_builder.hpp"
#include "support/memory_files.hpp"
#include "support/nsx_builder.hpp"

namespace keyrake::testing {
namespace {

using Levels = std::vector<std::pair<std::uint32_t, unsigned>>;

struct MdxLevels : mdx::MdxTextReport {
    using MdxTextReport::MdxTextReport;
    void block_depth(std::uint32_t page, unsigned depth) { heard.emplace_back(page, depth); }
    Levels heard;
};

struct NsxLevels : nsx::NsxTextReport {
    using NsxTextReport::NsxTextReport;
    void page_depth(std::uint32_t page, unsigned depth) { heard.emplace_back(page, depth); }
    Levels heard;
};

// Each walk to a sink of its own, with and without the levels heard: the levels and both texts.
template <typename Plain, typename Heard, typename Dump>
std::pair<Levels, std::pair<std::string, std::string>> walk_both(const Bytes& bytes, Delivery delivery, Dump dump) {
    MemoryFileSystem plain_files(bytes), heard_files(bytes);
    StringSink plain_sink, heard_sink;
    Plain plain(plain_sink, delivery);
    Heard heard(heard_sink, delivery);
    dump(plain_files, plain);
    dump(heard_files, heard);
    plain.deliver();
    heard.deliver();
    return {heard.heard, {plain_sink.text, heard_sink.text}};
}

// Tag NAME a branch over two leaves, tag CITY one leaf.
Bytes mdx_tags() {
    MdxTagFields name{.name = "NAME", .header_page = 4, .root = 8, .max_keys = 63};
    MdxTagFields city{.name = "CITY", .header_page = 6, .root = 14, .expression = "CITY", .max_keys = 63};
    return MdxBuilder({name, city})
        .block(8, 0, {{10, padded_key("JONES", 10)}}, 12)
        .block(10, 0, {{3, padded_key("ADAMS", 10)}, {2, padded_key("JONES", 10)}})
        .block(12, 0, {{1, padded_key("SMITH", 10)}})
        .block(14, 1, {{2, padded_key("BERGEN", 10)}, {1, padded_key("OSLO", 10)}})
        .bytes();
}

TEST(TagTreeDepth, AnMdxWalkTellsEachBlocksLevelTagAfterTagAndTheSameText) {
    for (const Delivery delivery : {Delivery::in_blocks, Delivery::each_call}) {
        const auto [levels, texts] = walk_both<mdx::MdxTextReport, MdxLevels>(
            mdx_tags(), delivery, [](auto& files, auto& report) {
                return mdx::dump_mdx("test.mdx", files, std::nullopt, report);
            });
        EXPECT_EQ(levels, (Levels{{8, 0}, {10, 1}, {12, 1}, {14, 0}}));
        EXPECT_EQ(texts.first, texts.second);
        EXPECT_NE(texts.first.find("BLOCK AT PAGE e"), std::string::npos);
    }
}

// Tag NAME a root branch over two leaves, tag CITY one root leaf.
Bytes nsx_tags() {
    return NsxBuilder()
        .tag({.name = "NAME", .header = 0x400, .root = 0x800, .key_size = 6})
        .page(0x800, {.leaf = false, .root = true, .keys = {{.record = 2, .key = "JONES", .child = 0x1000}},
                      .lower_child = 0xc00})
        .page(0xc00, {.keys = {{1, "ADAMS"}, {3, "AAAAAA"}}})
        .page(0x1000, {.keys = {{4, "JONESY"}, {5, "JONESY"}}, .key_before = "JONES"})
        .tag({.name = "CITY", .header = 0x1400, .root = 0x1800, .key_size = 6, .key_expression = "CITY"})
        .page(0x1800, {.root = true, .keys = {{1, "OSLO"}}})
        .bytes();
}

TEST(TagTreeDepth, AnNsxWalkTellsEachPagesLevelTagAfterTagAndTheSameText) {
    for (const Delivery delivery : {Delivery::in_blocks, Delivery::each_call}) {
        const auto [levels, texts] = walk_both<nsx::NsxTextReport, NsxLevels>(
            nsx_tags(), delivery, [](auto& files, auto& report) { return nsx::dump_nsx("test.nsx", files, report); });
        EXPECT_EQ(levels, (Levels{{0x800, 0}, {0xc00, 1}, {0x1000, 1}, {0x1800, 0}}));
        EXPECT_EQ(texts.first, texts.second);
        EXPECT_NE(texts.first.find("PAGE AT OFFSET 1800"), std::string::npos);
    }
}

}  // namespace
}  // namespace keyrake::testing
