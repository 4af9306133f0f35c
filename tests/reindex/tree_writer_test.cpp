// The pages a rebuild lays out for keys in order, byte for byte against
// indexes laid out field by field with the fixture builder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "reindex/tree_writer.hpp"
#include "support/index_builder.hpp"
#include "support/memory_tables.hpp"

namespace keyrake::testing {
namespace {

using reindex::KeyShape;
using reindex::SortedEntry;

// Three 4-byte character keys a page: small enough to make deep trees.
const KeyShape SMALL{false, 4, 12, 3};
// The blank at the end is part of the text: the writer is given these bytes directly and must put
// them in the header unchanged.
const std::string EXPRESSION = "CODE ";

// Pads to three digits, so that byte order is number order: 7 gives "007K" and 42 gives "042K".
// This yields the 4 bytes of SMALL's keys up to 999. The min keeps the unsigned subtraction from
// wrapping when the number has more than three digits.
std::string key_text(std::size_t i) {
    std::string text = std::to_string(i);
    return std::string(3 - std::min<std::size_t>(3, text.size()), '0') + text + "K";
}

// Record numbers start at 100, so a record number written where a key's position or a page number
// belongs would show.
std::vector<SortedEntry> small_keys(std::size_t count) {
    std::vector<SortedEntry> entries;
    for (std::size_t i = 0; i < count; ++i) {
        std::string text = key_text(i);
        entries.push_back({Bytes(text.begin(), text.end()), static_cast<std::uint32_t>(100 + i)});
    }
    return entries;
}

Bytes rebuilt(const KeyShape& shape, std::span<const SortedEntry> entries, std::uint8_t unique = 0) {
    const Bytes expression(EXPRESSION.begin(), EXPRESSION.end());
    return reindex::index_bytes(shape, {expression, unique}, entries);
}

// The total counts the header page too, so an index with a single leaf has root 1 and total 2.
HeaderFields small_header(std::uint32_t root, std::uint32_t total) {
    return {.root_page = root, .total_pages = total, .key_length = 4, .max_keys = 3, .key_type = 0,
            .key_record_size = 12, .key_expression = EXPRESSION};
}

// The index as laid out, with the key's type letter at byte 9.
IndexBuilder small_index(std::uint32_t root, std::uint32_t total) {
    IndexBuilder builder(small_header(root, total));
    builder.poke(9, {'C'});
    return builder;
}

// A leaf entry has page 0 and a record number; an entry above the leaves has a page and record 0.
// The key above is the last one under that page, so above(1, 2) leads to page 1, whose last key is
// "002K".
EntryFields leaf(std::size_t i) { return {0, static_cast<std::uint32_t>(100 + i), text_key(key_text(i), 4)}; }
EntryFields above(std::uint32_t page, std::size_t last) { return {page, 0, text_key(key_text(last), 4)}; }

struct LayoutCase {
    const char* name;
    std::size_t keys;
    Bytes expected;
};

// Pages are numbered in the order they are completed: a parent comes after the pages it points to,
// and the root is last. The number after a page's entries is its right pointer, the page for keys
// past its last entry.
std::vector<LayoutCase> layout_cases() {
    std::vector<LayoutCase> cases;
    // Even with no keys there is a root page, so the file has two pages and not just a header.
    cases.push_back({"no keys: an empty root", 0, small_index(1, 2).page(1, {}).bytes()});
    cases.push_back({"one leaf, part full", 2,
                     small_index(1, 2).page(1, {{leaf(0), leaf(1)}}).bytes()});
    cases.push_back({"one leaf, full", 3,
                     small_index(1, 2).page(1, {{leaf(0), leaf(1), leaf(2)}}).bytes()});
    // The fourth key does not fit in the first leaf and needs a second one, and with two leaves
    // there must be a root. The root has one entry, for page 1, and reaches page 2 by its right
    // pointer.
    cases.push_back({"a full leaf, then one key more: the root last", 4,
                     small_index(3, 4)
                         .page(1, {{leaf(0), leaf(1), leaf(2)}})
                         .page(2, {{leaf(3)}})
                         .page(3, {{above(1, 2)}, 2})
                         .bytes()});
    // Three entries and the right pointer lead to four pages, so a root over leaves of three holds
    // at most 4 * 3 = 12 keys.
    cases.push_back({"an interior page full: three entries and the pointer after them", 12,
                     small_index(5, 6)
                         .page(1, {{leaf(0), leaf(1), leaf(2)}})
                         .page(2, {{leaf(3), leaf(4), leaf(5)}})
                         .page(3, {{leaf(6), leaf(7), leaf(8)}})
                         .page(4, {{leaf(9), leaf(10), leaf(11)}})
                         .page(5, {{above(1, 2), above(2, 5), above(3, 8)}, 4})
                         .bytes()});
    // One leaf past a full interior page: its parent holds no entry, only
    // the pointer to it, and the root above both.
    cases.push_back({"one leaf past a full interior page", 13,
                     small_index(8, 9)
                         .page(1, {{leaf(0), leaf(1), leaf(2)}})
                         .page(2, {{leaf(3), leaf(4), leaf(5)}})
                         .page(3, {{leaf(6), leaf(7), leaf(8)}})
                         .page(4, {{leaf(9), leaf(10), leaf(11)}})
                         .page(5, {{above(1, 2), above(2, 5), above(3, 8)}, 4})
                         .page(6, {{leaf(12)}})
                         .page(7, {{}, 6})
                         .page(8, {{above(5, 11)}, 7})
                         .bytes()});
    // Leaves 6 and 7 share a parent, page 8, which has one entry and a right pointer. Page 5 was
    // completed when its four leaves were full, so it comes before them in the numbering.
    cases.push_back({"two leaves past a full interior page", 17,
                     small_index(9, 10)
                         .page(1, {{leaf(0), leaf(1), leaf(2)}})
                         .page(2, {{leaf(3), leaf(4), leaf(5)}})
                         .page(3, {{leaf(6), leaf(7), leaf(8)}})
                         .page(4, {{leaf(9), leaf(10), leaf(11)}})
                         .page(5, {{above(1, 2), above(2, 5), above(3, 8)}, 4})
                         .page(6, {{leaf(12), leaf(13), leaf(14)}})
                         .page(7, {{leaf(15), leaf(16)}})
                         // The level's last page completes before the root.
                         .page(8, {{above(6, 14)}, 7})
                         .page(9, {{above(5, 11)}, 8})
                         .bytes()});
    return cases;
}

TEST(TreeWriter, LaysOutPagesAsIndexOnDoes) {
    for (LayoutCase& c : layout_cases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(rebuilt(SMALL, small_keys(c.keys)), c.expected);
    }
}

TEST(TreeWriter, NumericKeysAreDoublesUnderKeyType1) {
    const KeyShape numeric{true, 8, 16, 31};
    // The order is that of the keys, not of the record numbers: record 7 comes before record 3.
    const std::vector<SortedEntry> entries = {{number_key(-2.5), 7}, {number_key(680.76), 3}};
    // The key length, entry size and key type are left at the builder's defaults, which are those
    // of a numeric key: 8, 16 and 1.
    HeaderFields header{.root_page = 1, .total_pages = 2, .key_expression = EXPRESSION};
    Bytes expected = IndexBuilder(header)
                         .poke(9, {'N'})
                         .page(1, {{{0, 7, number_key(-2.5)}, {0, 3, number_key(680.76)}}})
                         .bytes();
    EXPECT_EQ(rebuilt(numeric, entries), expected);
}

TEST(TreeWriter, HeaderHoldsTheUniqueByteAndTheExpressionAsGiven) {
    HeaderFields header = small_header(1, 2);
    // A value other than 1 shows that the byte is written as given and not reduced to a yes or no.
    header.unique_flag = 0x40;
    EXPECT_EQ(rebuilt(SMALL, small_keys(1), 0x40), IndexBuilder(header).poke(9, {'C'}).page(1, {{leaf(0)}}).bytes());
}

// Every count of keys up to where the tree has four levels: a sound index
// to keyrake-check, with every key, and as many pages as full pages need.
TEST(TreeWriter, EveryCountGivesASoundTreeOfFullPages) {
    // Four levels hold at most 3 * 4 * 4 * 4 = 192 keys: 64 leaves under 16, 4 and 1 pages. The
    // last five counts go past that and need one level more.
    for (std::size_t count = 0; count <= 3 * 4 * 4 * 4 + 5; ++count) {
        SCOPED_TRACE(count);
        Bytes bytes = rebuilt(SMALL, small_keys(count));
        CheckResult result = check_on(bytes, std::nullopt, true);
        ASSERT_EQ(result.status, 0) << result.out;
        // The comma after the number keeps a count of 1 from matching 10 or 19.
        EXPECT_NE(result.out.find("\"entries\": " + std::to_string(count) + ","), std::string::npos) << result.out;
        std::size_t pages = 0;
        // Leaves are the count divided by 3 and rounded up, with at least one for the empty index;
        // each level above is the one below divided by 4 and rounded up. For 13 keys that is 5 + 2
        // + 1 = 8 pages. The loop has to end at a level of one page, since (1 + 3) / 4 is 1 again.
        for (std::size_t level = std::max<std::size_t>(1, (count + 2) / 3);; level = (level + 3) / 4) {
            pages += level;
            if (level == 1) break;
        }
        // One page more for the header: 13 keys give 9 * 512 = 4608 bytes.
        EXPECT_EQ(bytes.size(), (pages + 1) * 512);
    }
}

}  // namespace
}  // namespace keyrake::testing
