// A compact leaf's entries decoded: each key rebuilt whole from the key
// before it, its stored bytes and the fill, each record number, on leaves
// the builder packs from known keys: every key length up to the longest,
// entry tables of other widths, keys that share all their bytes or none,
// and stored bytes up against the node's end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formats/cdx/cdx_node.hpp"
#include "support/cdx_builder.hpp"

namespace keyrake::testing {
namespace {

struct LeafCase {
    std::string name;
    CdxTagFields tag;
};

// Keys of runs of the same byte and of different ones, shorter and longer
// than the key, a line feed, a zero byte and a high byte among them.
std::string key_of(unsigned i) {
    static const char* const STEMS[] = {"A", "AA", "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "AB\nC",
                                        "ABD", "B\xFF", "B\xFF\xFF", "Q", "QQ Q", "Z"};
    std::string key = STEMS[i % 10];
    key += std::string(i / 10, static_cast<char>('a' + i % 7));
    if (i % 9 == 4) key += std::string(1, '\0') + "tail";
    return key;
}

LeafCase leaf_case(std::uint16_t length, std::size_t count, char fill = ' ',
                   std::optional<CdxEntryWidths> widths = std::nullopt) {
    CdxTagFields t{.key_length = length, .fill = fill, .widths = widths};
    const unsigned record_bits = widths ? widths->record_bits : cdx_leaf_widths(length).record_bits;
    for (unsigned i = 0; i < count; ++i) {
        std::string key = key_of(i);
        if (fill != ' ') {
            for (char& c : key) c = c == ' ' ? '\x01' : c;
        }
        const std::uint64_t record = (0x2545F491u * (i + 1)) & 0xFFFFFFFFu;
        t.keys.push_back({key, static_cast<std::uint32_t>(record >> (32 - record_bits))});
    }
    const std::string name = "Length" + std::to_string(length) + "Keys" + std::to_string(count) +
                             (fill == ' ' ? "" : "FilledWithZeros") +
                             (widths ? "Widths" + std::to_string(widths->entry_bytes) : "");
    return {name, std::move(t)};
}

std::vector<LeafCase> cases() {
    std::vector<LeafCase> c;
    for (const std::uint16_t length : {1, 2, 5, 7, 8, 9, 10, 15, 16, 17, 23, 24, 25, 31, 33, 64, 100, 240}) {
        c.push_back(leaf_case(length, std::min<std::size_t>(20, 400 / (length + 4u))));
    }
    c.push_back(leaf_case(10, 20, '\0'));
    c.push_back(leaf_case(16, 12, '\0'));
    c.push_back(leaf_case(12, 20, ' ', CdxEntryWidths{32, 8, 8, 6}));
    c.push_back(leaf_case(12, 20, ' ', CdxEntryWidths{27, 6, 7, 5}));
    c.push_back(leaf_case(40, 8, ' ', CdxEntryWidths{32, 8, 8, 6}));
    // Keys that share most of their bytes with the one before, or all.
    for (const std::uint16_t length : {9, 16, 17, 30, 47, 120}) {
        CdxTagFields shared{.key_length = length};
        for (unsigned i = 0; i < 12; ++i) {
            std::string key(length - 3u, static_cast<char>('M' + i / 6));
            key += std::to_string(100 + (i / 2) * 7).substr(0, 3);
            shared.keys.push_back({key, i + 1});
        }
        c.push_back({"Length" + std::to_string(length) + "SharedBytes", shared});
    }
    // Blank keys only: the entry table runs to within bytes of the end.
    CdxTagFields blanks{.key_length = 4};
    for (unsigned i = 0; i < 162; ++i) blanks.keys.push_back({"", i * 3 + 1});
    c.push_back({"BlankKeysToTheTablesEnd", blanks});
    return c;
}

std::string filled(std::string key, std::uint16_t length, char fill) {
    key.resize(std::min<std::size_t>(key.size(), length));
    key.resize(length, fill);
    return key;
}

TEST(CdxLeafKeys, EveryKeyIsRebuiltWholeWithItsRecord) {
    for (const LeafCase& c : cases()) {
        const Bytes bytes = CdxBuilder().tag(c.tag).compound();
        const std::uint32_t leaf = CdxBuilder().tag(c.tag).places(0).leaves.at(0);
        ASSERT_LE(leaf + cdx::CDX_NODE_SIZE, bytes.size()) << c.name;
        const cdx::CdxNode node(cdx::CdxNodeBytes(bytes.data() + leaf, cdx::CDX_NODE_SIZE));
        cdx::LeafKeys keys(c.tag.key_length);
        const auto fault = keys.decode(node, static_cast<std::uint8_t>(c.tag.fill));
        EXPECT_FALSE(fault) << c.name << ": entry " << (fault ? fault->entry : 0);
        ASSERT_EQ(keys.count(), c.tag.keys.size()) << c.name;
        for (std::uint32_t i = 0; i < keys.count(); ++i) {
            const cdx::LeafEntry e = keys.entry(i);
            const std::string rebuilt(e.key.begin(), e.key.end());
            EXPECT_EQ(rebuilt, filled(c.tag.keys[i].key, c.tag.key_length, c.tag.fill)) << c.name << ", key " << i;
            EXPECT_EQ(e.record, c.tag.keys[i].record) << c.name << ", key " << i;
        }
    }
}

}  // namespace
}  // namespace keyrake::testing
