// The check's one walk over a layout of the test's own, as a new format
// would bring it: whatever the layout, the walk enters each page at most
// once, tells loops, depth and unreadable pages, goes on past damage, holds
// leaves at one depth, and checks keys by the rule the layout names (bounds
// set by the keys above, or each key against the one before it in key
// order). Then the layouts' own predicates, case by case.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "formats/ntx/ntx_check.hpp"
#include "index_check/check_walk.hpp"
#include "index_check/finding_fields.hpp"
#include "index_format/byte_order.hpp"
#include "support/memory_files.hpp"
#include "support/ntx_builder.hpp"

namespace keyrake::testing {
namespace {

using check::Finding;
using check::FindingKind;
using check::KeyRule;

// A tiny format: 512-byte pages numbered from 0 (the header), a u32 count,
// then entries of 12 bytes (u32 child, u32 record, a 4-byte key), then the
// right-most child. A page is a leaf when no entry has a child, a branch
// when every one and the right-most has one.
constexpr std::uint64_t ENTRY_SIZE = 12;

template <KeyRule Rule>
class TinyLayout {
public:
    static constexpr std::size_t page_size = PAGE_SIZE;
    static constexpr KeyRule key_rule = Rule;
    using Bytes = std::span<const std::uint8_t, page_size>;

    std::uint64_t mapped_pages(IndexFile& file) const { return file.stored_pages(); }
    std::uint32_t page_index(std::uint32_t page) const { return page; }
    std::uint64_t offset(std::uint32_t page) const { return std::uint64_t{page} * PAGE_SIZE; }
    std::optional<FindingKind> child_fault(std::uint32_t) const { return std::nullopt; }

    check::PageShape shape(Bytes bytes, std::uint32_t page, std::uint32_t, check::FindingSink& findings) const {
        const std::uint32_t count = get_u32le(bytes.data());
        if (4 + count * ENTRY_SIZE + 4 > PAGE_SIZE) {
            Finding f;
            f.kind = FindingKind::key_count;
            f.page = page;
            findings.found(f);
            return {};
        }
        std::uint32_t with_child = 0;
        for (std::uint32_t j = 0; j <= count; ++j) with_child += *child(bytes, j) != 0;
        if (with_child == 0) return {.entries = count, .leaf = true, .branch = false};
        if (with_child == count + 1) return {.entries = count, .leaf = false, .branch = true};
        Finding f;
        f.kind = FindingKind::mixed_page;
        f.page = page;
        findings.found(f);
        return {};
    }
    std::optional<std::uint32_t> child(Bytes bytes, std::uint32_t j) const {
        const std::uint64_t at = 4 + j * ENTRY_SIZE;
        if (at + 4 > PAGE_SIZE) return std::nullopt;
        return get_u32le(bytes.data() + at);
    }
    std::optional<check::PageEntry> entry(Bytes bytes, std::uint32_t i) const {
        const std::uint64_t at = 4 + i * ENTRY_SIZE;
        if (at + ENTRY_SIZE > PAGE_SIZE) return std::nullopt;
        return check::PageEntry{.key = std::span<const std::uint8_t>(bytes.data() + at + 8, 4),
                                .record = get_u32le(bytes.data() + at + 4)};
    }
    int compare(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) const {
        return std::memcmp(a.data(), b.data(), 4);
    }
    bool unique() const { return false; }
    void after_walk(IndexFile&, const check::VisitedPages&, check::FindingSink&) const {}
    std::uint64_t kept_free(IndexFile&, const check::VisitedPages&) const { return 0; }
};

struct TinyEntry {
    std::uint32_t child;
    std::uint32_t record;
    std::string key;  // 4 bytes
};
struct TinyPage {
    std::vector<TinyEntry> entries;
    std::uint32_t right = 0;
};

// Pages at their numbers; `pages` in all (page 0 is the header).
std::vector<std::uint8_t> tiny_file(const std::map<std::uint32_t, TinyPage>& pages, std::uint32_t count) {
    std::vector<std::uint8_t> bytes(std::size_t{count} * PAGE_SIZE, 0);
    const auto put = [&](std::size_t at, std::uint32_t v) {
        for (int b = 0; b < 4; ++b) bytes[at + b] = static_cast<std::uint8_t>(v >> (8 * b));
    };
    for (const auto& [number, page] : pages) {
        const std::size_t base = std::size_t{number} * PAGE_SIZE;
        put(base, static_cast<std::uint32_t>(page.entries.size()));
        std::size_t at = base + 4;
        for (const TinyEntry& e : page.entries) {
            put(at, e.child);
            put(at + 4, e.record);
            for (std::size_t k = 0; k < 4; ++k) bytes[at + 8 + k] = static_cast<std::uint8_t>(e.key.at(k));
            at += ENTRY_SIZE;
        }
        put(at, page.right);
    }
    return bytes;
}

// Each finding as "kind page/child/entry", in the order told.
class Lines final : public check::FindingSink {
public:
    void found(const Finding& f) override {
        std::string line(check::kind_fields(f.kind).name);
        if (f.page) line += " page " + std::to_string(*f.page);
        if (f.child) line += " child " + std::to_string(*f.child);
        if (f.entry) line += " entry " + std::to_string(*f.entry);
        if (f.count) line += " count " + std::to_string(*f.count);
        lines.push_back(line);
    }
    std::vector<std::string> lines;
};

class Records final : public check::LeafEntries {
public:
    void leaf_entry(std::uint32_t, std::uint32_t, std::uint32_t record, std::span<const std::uint8_t>) override {
        records.push_back(record);
    }
    std::vector<std::uint32_t> records;
};

struct WalkCase {
    const char* name;
    std::map<std::uint32_t, TinyPage> pages;
    std::uint32_t page_count;
    std::vector<std::string> bounds_findings;    // under KeyRule::bounds
    std::vector<std::string> sequence_findings;  // under KeyRule::sequence
    std::uint64_t pages_entered;
};

template <KeyRule Rule>
std::vector<std::string> walk_tiny(const WalkCase& c, std::uint64_t* entered = nullptr,
                                   std::vector<std::uint32_t>* records = nullptr) {
    MemoryIndexFile file(tiny_file(c.pages, c.page_count), nullptr);
    const TinyLayout<Rule> layout;
    Lines lines;
    Records fed;
    check::CheckWalk<TinyLayout<Rule>> walk(file, layout, lines, &fed);
    EXPECT_TRUE(walk.reserve());
    walk.walk(1);
    if (entered) *entered = walk.totals().pages;
    if (records) *records = fed.records;
    return lines.lines;
}

// A chain of `levels` branch pages from page 1, each naming the next, over a leaf.
std::map<std::uint32_t, TinyPage> chain(std::uint32_t levels) {
    std::map<std::uint32_t, TinyPage> pages;
    for (std::uint32_t p = 1; p < levels; ++p) pages[p] = TinyPage{{}, p + 1};
    pages[levels] = TinyPage{{{0, 1, "AAAA"}}, 0};
    return pages;
}

// Branch entries carry records too (8, 9): under KeyRule::sequence they are entries.
const WalkCase WALK_CASES[] = {
    {"SoundTwoLevels", {{1, {{{2, 8, "BBBB"}}, 3}}, {2, {{{0, 1, "AAAA"}}}}, {3, {{{0, 3, "CCCC"}}}}}, 4, {}, {}, 3},
    {"EqualKeysStraddle", {{1, {{{2, 8, "BBBB"}}, 3}}, {2, {{{0, 1, "AAAA"}, {0, 9, "BBBB"}}}}, {3, {{{0, 3, "CCCC"}}}}},
     4, {}, {"key_order page 1 entry 0"}, 3},
    {"LoopToTheRoot", {{1, {{{2, 8, "BBBB"}}, 1}}, {2, {{{0, 1, "AAAA"}}}}}, 3,
     {"child_on_path page 1 child 1"}, {"child_on_path page 1 child 1"}, 2},
    {"PageNamedTwice", {{1, {{{2, 8, "BBBB"}}, 2}}, {2, {{{0, 1, "AAAA"}}}}}, 4,
     {"page_shared page 1 child 2", "unreached_pages count 1"},
     {"page_shared page 1 child 2", "unreached_pages count 1"}, 2},
    {"PastTheEnd", {{1, {{{9, 8, "BBBB"}}, 2}}, {2, {{{0, 1, "CCCC"}}}}}, 3,
     {"page_unreadable page 9"}, {"page_unreadable page 9"}, 2},
    {"OnPastDamageToTheNextPointer",
     {{1, {{{2, 8, "BBBB"}, {9, 9, "CCCC"}}, 3}}, {2, {{{0, 1, "AAAA"}, {0, 2, "CCCC"}}}}, {3, {{{0, 3, "BBBB"}}}}},
     4, {"key_range page 2 entry 1", "page_unreadable page 9", "key_range page 3 entry 0"},
     {"key_range page 1 entry 0", "page_unreadable page 9", "key_range page 3 entry 0"}, 3},
    {"LeavesAtTwoDepths", {{1, {{{2, 8, "BBBB"}}, 3}}, {2, {{{0, 1, "AAAA"}}}}, {3, {{{4, 9, "CCCC"}}, 5}},
                           {4, {{{0, 2, "BCCC"}}}}, {5, {{{0, 3, "DDDD"}}}}},
     6, {"leaf_depth page 4", "leaf_depth page 5"}, {"leaf_depth page 4", "leaf_depth page 5"}, 5},
    {"KeysOutOfOrderOnAPage", {{1, {{{0, 1, "BBBB"}, {0, 2, "AAAA"}}}}}, 2,
     {"key_order page 1 entry 1"}, {"key_order page 1 entry 1"}, 1},
    {"MixedPageSkipped", {{1, {{{2, 8, "BBBB"}, {0, 5, "CCCC"}}, 3}}, {2, {{{0, 1, "AAAA"}}}}, {3, {{{0, 2, "DDDD"}}}}},
     4, {"mixed_page page 1", "unreached_pages count 2"}, {"mixed_page page 1", "unreached_pages count 2"}, 1},
    {"TooDeep", chain(70), 71, {"too_deep page 64 child 65", "unreached_pages count 6"},
     {"too_deep page 64 child 65", "unreached_pages count 6"}, 64},
};

class CheckWalkOverAnyLayout : public ::testing::TestWithParam<WalkCase> {};

// leaf_depth findings name the depth too; these lines name the pages.
TEST_P(CheckWalkOverAnyLayout, FindsByEitherKeyRule) {
    const WalkCase& c = GetParam();
    std::uint64_t entered = 0;
    EXPECT_EQ(walk_tiny<KeyRule::bounds>(c, &entered), c.bounds_findings);
    EXPECT_EQ(entered, c.pages_entered);
    EXPECT_EQ(walk_tiny<KeyRule::sequence>(c, &entered), c.sequence_findings);
    EXPECT_EQ(entered, c.pages_entered);
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckWalkOverAnyLayout, ::testing::ValuesIn(WALK_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Leaf records only under bounds; every entry's in key order under sequence.
TEST(CheckWalkOverAnyLayout, FeedsRecordsInWalkOrder) {
    const WalkCase& c = WALK_CASES[0];
    std::vector<std::uint32_t> records;
    walk_tiny<KeyRule::bounds>(c, nullptr, &records);
    EXPECT_EQ(records, (std::vector<std::uint32_t>{1, 3}));
    walk_tiny<KeyRule::sequence>(c, nullptr, &records);
    EXPECT_EQ(records, (std::vector<std::uint32_t>{1, 8, 3}));
}

// The .ntx layout's predicate on the slot table, on one page.
struct SlotCase {
    const char* name;
    NtxPageFields page;
    bool an_order;
};

// Keys of 10 bytes: items of 18 bytes, 50 of them and the right-most child,
// the first slot at 2 + 2 * 51 = 104.
const SlotCase SLOT_CASES[] = {
    {"InOrder", {.items = {{0, 1, "A"}, {0, 2, "B"}}}, true},
    {"Permuted", {.items = {{0, 1, "A"}, {0, 2, "B"}}, .slot_of = {3, 0, 1}}, true},
    {"ASlotNamedTwice", {.items = {{0, 1, "A"}, {0, 2, "B"}}, .slot_overrides = {{1, 104}}}, false},
    {"BetweenSlots", {.items = {{0, 1, "A"}}, .slot_overrides = {{0, 105}}}, false},
    {"InTheTable", {.items = {{0, 1, "A"}}, .slot_overrides = {{0, 2}}}, false},
    {"PastThePage", {.items = {{0, 1, "A"}}, .slot_overrides = {{2, 0xFFF0}}}, false},
};

class NtxSlotTable : public ::testing::TestWithParam<SlotCase> {};

TEST_P(NtxSlotTable, IsAnOrderOfThePagesSlots) {
    const SlotCase& c = GetParam();
    const Bytes bytes = NtxBuilder(NtxHeaderFields{}).page(0x400, c.page).bytes();
    const ntx::NtxHeader header = ntx::decode_header(ntx::NtxPageBytes(bytes.data(), ntx::NTX_PAGE_SIZE));
    const ntx::NtxCheckLayout layout(header);
    const ntx::NtxPage node(ntx::NtxPageBytes(bytes.data() + 0x400, ntx::NTX_PAGE_SIZE), header);
    EXPECT_EQ(layout.slot_table_is_an_order(node), c.an_order);
}

INSTANTIATE_TEST_SUITE_P(Cases, NtxSlotTable, ::testing::ValuesIn(SLOT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace keyrake::testing
