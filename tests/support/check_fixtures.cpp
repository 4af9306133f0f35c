#include "check_fixtures.hpp"

#include "sorted_index.hpp"
#include "table_builder.hpp"

namespace keyrake::testing {
namespace {

Bytes key(const char* text) { return text_key(text, 8); }

EntryFields leaf(std::uint32_t record, const char* text) { return {0, record, key(text)}; }
EntryFields branch(std::uint32_t child, const char* text) { return {child, 0, key(text)}; }

// Root page 3 over leaves 1 and 2, split at "M": the tree most fixtures
// spoil in one place.
IndexBuilder two_leaves(std::vector<EntryFields> left, std::vector<EntryFields> right, bool unique = false) {
    HeaderFields h = character_header(3, 4);
    h.unique_flag = unique ? 1 : 0;
    IndexBuilder b(h);
    b.page(1, {.entries = std::move(left)});
    b.page(2, {.entries = std::move(right)});
    b.page(3, {.entries = {branch(1, "M")}, .right_page = 2});
    return b;
}

Bytes sound_pair_index() { return two_leaves({leaf(1, "ADAMS"), leaf(2, "M")}, {leaf(3, "SMITH")}).bytes(); }

// Pages 1 to `pages`, each pointing to the next through its right pointer
// alone, the last a leaf.
Bytes chain(std::uint32_t pages) {
    IndexBuilder b(character_header(1, pages + 1));
    for (std::uint32_t p = 1; p < pages; ++p) b.page(p, {.right_page = p + 1});
    b.page(pages, {.entries = {leaf(1, "A")}});
    return b.bytes();
}

// 63 numeric keys 8 bytes apart: each key is the next entry's pointer and
// record number, and the last one's runs past the page.
Bytes keys_over_the_end() {
    HeaderFields h{.root_page = 1, .total_pages = 2, .key_length = 8, .max_keys = 63, .key_type = 1,
                   .key_record_size = 8, .key_expression = "AMOUNT"};
    PageFields page;
    for (std::uint32_t i = 1; i <= 63; ++i) page.entries.push_back({0, i, {}});
    return IndexBuilder(h).page(1, page).bytes();
}

// A table of NAME C(8) with these names, record 1 first.
Bytes names_table(const std::vector<std::string>& names) {
    TableBuilder t({{.name = "NAME", .type = 'C', .length = 8}});
    for (const std::string& name : names) t.record({name});
    return t.bytes();
}

}  // namespace

HeaderFields character_header(std::uint32_t root, std::uint32_t pages) {
    return {.root_page = root, .total_pages = pages, .key_length = 8, .max_keys = 31, .key_type = 0,
            .key_record_size = 16, .key_expression = "NAME"};
}

std::vector<CheckFixture> check_fixtures() {
    std::vector<CheckFixture> f;
    f.push_back({"sound", sound_pair_index(), {}, ""});
    f.push_back({"empty index", IndexBuilder(character_header(1, 2)).page(1, {}).bytes(), {}, ""});
    f.push_back({"root past the end", IndexBuilder(character_header(5, 2)).page(1, {}).bytes(), {},
                 R"({"finding": "page_unreadable", "page": 5}
{"finding": "unreached_pages", "count": 1}
)"});
    {
        IndexBuilder b = two_leaves({leaf(1, "ADAMS")}, {leaf(2, "SMITH")});
        b.resize(3 * 512 + 100);  // page 3, the root, cut short; 1 and 2 then unreached
        f.push_back({"root cut short", b.bytes(), {},
                     R"({"finding": "total_pages", "header": 4, "file": 3}
{"finding": "page_unreadable", "page": 3}
{"finding": "unreached_pages", "count": 2}
)"});
    }
    {
        IndexBuilder b = two_leaves({leaf(1, "ADAMS")}, {leaf(2, "SMITH")});
        b.poke_u32(3 * 512 + 4, 9);  // the root's first pointer names page 9
        f.push_back({"child past the end", b.bytes(), {},
                     R"({"finding": "page_unreadable", "page": 9}
{"finding": "unreached_pages", "count": 1}
)"});
    }
    {
        IndexBuilder b = two_leaves({leaf(1, "ADAMS")}, {leaf(2, "SMITH")});
        b.poke_u32(1 * 512, 0xfffffffd);
        b.poke_u32(2 * 512, 40);  // 4 + 40 * 16 + 4 bytes
        f.push_back({"key counts", b.bytes(), {},
                     R"({"finding": "key_count", "page": 1, "count": -3}
{"finding": "key_count", "page": 2, "count": 40}
)"});
    }
    f.push_back({"key past the end", keys_over_the_end(), {},
                 R"({"finding": "entry_size", "header": 8, "expected": 16}
{"finding": "key_past_end", "page": 1, "entry": 62}
)"});
    {
        // Page 4 under the root names the root; page 1 names itself.
        IndexBuilder b(character_header(3, 5));
        b.page(1, {.entries = {branch(1, "C")}, .right_page = 2});
        b.page(2, {.entries = {leaf(1, "D")}});
        b.page(4, {.entries = {branch(3, "N")}, .right_page = 3});
        b.page(3, {.entries = {branch(1, "M")}, .right_page = 4});
        f.push_back({"loops", b.bytes(), {},
                     R"({"finding": "child_on_path", "page": 1, "child": 1}
{"finding": "child_on_path", "page": 4, "child": 3}
{"finding": "child_on_path", "page": 4, "child": 3}
)"});
    }
    {
        IndexBuilder b(character_header(3, 4));
        b.page(1, {.entries = {leaf(1, "ADAMS")}});
        b.page(2, {.entries = {leaf(2, "SMITH")}});
        b.page(3, {.entries = {branch(1, "ADAMS"), branch(1, "M")}, .right_page = 2});
        f.push_back({"shared page", b.bytes(), {},
                     R"({"finding": "page_shared", "page": 3, "child": 1}
)"});
    }
    f.push_back({"too deep", chain(66), {},
                 R"({"finding": "too_deep", "page": 64, "child": 65}
{"finding": "unreached_pages", "count": 2}
)"});
    {
        IndexBuilder b(character_header(4, 6));
        b.page(1, {.entries = {leaf(1, "A")}, .right_page = 2});  // a leaf with a right page
        b.page(2, {.entries = {leaf(2, "F")}});
        b.page(3, {.entries = {branch(2, "C"), leaf(3, "D")}, .right_page = 2});  // mixed
        b.page(5, {.entries = {branch(2, "E")}});  // children, but no right page
        b.page(4, {.entries = {branch(1, "A"), branch(3, "D"), branch(5, "E")}, .right_page = 2});
        f.push_back({"mixed pages", b.bytes(), {},
                     R"({"finding": "mixed_page", "page": 1}
{"finding": "mixed_page", "page": 3}
{"finding": "mixed_page", "page": 5}
)"});
    }
    {
        IndexBuilder b = two_leaves({}, {leaf(1, "SMITH")});
        f.push_back({"empty page", b.bytes(), {},
                     R"({"finding": "empty_page", "page": 1}
)"});
    }
    f.push_back({"key order", two_leaves({leaf(1, "BAKER"), leaf(2, "ADAMS")}, {leaf(3, "SMITH")}).bytes(), {},
                 R"({"finding": "key_order", "page": 1, "entry": 1}
)"});
    f.push_back({"key range", two_leaves({leaf(1, "ADAMS"), leaf(2, "ZORN")}, {leaf(3, "BAKER"), leaf(4, "M")}).bytes(),
                 {},
                 R"({"finding": "key_range", "page": 1, "entry": 1}
{"finding": "key_range", "page": 2, "entry": 0}
)"});
    f.push_back({"equal keys across pages", two_leaves({leaf(1, "ADAMS"), leaf(2, "M")}, {leaf(3, "M")}).bytes(), {},
                 ""});
    f.push_back({"unique: equal keys",
                 two_leaves({leaf(1, "ADAMS"), leaf(2, "ADAMS"), leaf(3, "M")}, {leaf(4, "M")}, true).bytes(), {},
                 R"({"finding": "duplicate_key", "page": 1, "entry": 1}
{"finding": "key_range", "page": 2, "entry": 0}
{"finding": "duplicate_key", "page": 2, "entry": 0}
)"});
    {
        // The root's right page is a branch over a leaf one level lower.
        IndexBuilder b(character_header(3, 5));
        b.page(1, {.entries = {leaf(1, "ADAMS")}});
        b.page(2, {.entries = {leaf(2, "SMITH")}});
        b.page(4, {.right_page = 2});
        b.page(3, {.entries = {branch(1, "M")}, .right_page = 4});
        f.push_back({"leaf depth", b.bytes(), {},
                     R"({"finding": "leaf_depth", "page": 2, "depth": 2, "expected": 1}
)"});
    }
    f.push_back({"record zero", two_leaves({leaf(1, "ADAMS"), leaf(0, "BAKER")}, {leaf(3, "SMITH")}).bytes(), {},
                 R"({"finding": "record_zero", "page": 1, "entry": 1}
)"});
    {
        IndexBuilder b = two_leaves({leaf(1, "ADAMS")}, {leaf(2, "SMITH")});
        b.page(4, {.entries = {leaf(3, "OLD")}});  // a page freed by deletes
        f.push_back({"free page", b.bytes(), {},
                     R"({"finding": "total_pages", "header": 4, "file": 5}
{"finding": "unreached_pages", "count": 1}
)"});
    }
    {
        HeaderFields h = character_header(1, 2);
        h.key_length = 12;  // entries 16 bytes apart hold 8 bytes of it
        h.max_keys = 30;
        f.push_back({"header fields", IndexBuilder(h).page(1, {.entries = {leaf(1, "A")}}).bytes(), {},
                     R"({"finding": "entry_size", "header": 16, "expected": 20}
{"finding": "max_keys", "header": 30, "expected": 31}
)"});
    }
    {
        // A key length of 0 compares nothing: the keys are compared over the
        // 8 bytes the entries hold, and are out of order.
        HeaderFields h = character_header(1, 2);
        h.key_length = 0;
        f.push_back({"key length 0", IndexBuilder(h).page(1, {.entries = {leaf(1, "B"), leaf(2, "A")}}).bytes(), {},
                     R"({"finding": "key_length", "header": 0, "expected": 8}
{"finding": "key_order", "page": 1, "entry": 1}
)"});
    }

    // Against the table.
    const Bytes three = two_leaves({leaf(1, "ADAMS"), leaf(2, "BAKER")}, {leaf(3, "SMITH")}).bytes();
    f.push_back({"table: sound", three, names_table({"ADAMS", "BAKER", "SMITH"}), ""});
    f.push_back({"table: record past the end",
                 two_leaves({leaf(1, "ADAMS"), leaf(2, "BAKER")}, {leaf(4, "SMITH")}).bytes(),
                 names_table({"ADAMS", "BAKER", "SMITH"}),
                 R"({"finding": "record_past_end", "page": 2, "entry": 0, "record": 4}
{"finding": "record_missing", "record": 3, "through": 3}
)"});
    f.push_back({"table: record twice", two_leaves({leaf(1, "ADAMS"), leaf(1, "ADAMS")}, {leaf(3, "SMITH")}).bytes(),
                 names_table({"ADAMS", "ADAMS", "SMITH"}),
                 R"({"finding": "record_twice", "page": 1, "entry": 1, "record": 1}
{"finding": "record_missing", "record": 2, "through": 2}
)"});
    f.push_back({"table: record twice, the second time under another key",
                 two_leaves({leaf(1, "ADAMS"), leaf(1, "BAKER")}, {leaf(3, "SMITH")}).bytes(),
                 names_table({"ADAMS", "BAKER", "SMITH"}),
                 R"({"finding": "record_twice", "page": 1, "entry": 1, "record": 1}
{"finding": "key_mismatch", "page": 1, "entry": 1, "record": 1}
{"finding": "record_missing", "record": 2, "through": 2}
)"});
    f.push_back({"table: unique, a record named under another key",
                 two_leaves({leaf(1, "ADAMS")}, {leaf(3, "SMITH")}, true).bytes(),
                 names_table({"BAKER", "ADAMS", "SMITH", "BAKER"}),
                 R"({"finding": "key_mismatch", "page": 1, "entry": 0, "record": 1}
)"});
    f.push_back({"table: key mismatch", three, names_table({"ADAMS", "BROWN", "SMITH"}),
                 R"({"finding": "key_mismatch", "page": 1, "entry": 1, "record": 2}
)"});
    f.push_back({"table: records missing", three, names_table({"ADAMS", "BAKER", "SMITH", "TODD", "VANCE", "WEST"}),
                 R"({"finding": "record_missing", "record": 4, "through": 6}
)"});
    f.push_back({"table: key missing",
                 two_leaves({leaf(1, "ADAMS")}, {leaf(3, "SMITH")}, true).bytes(),
                 names_table({"ADAMS", "ADAMS", "SMITH", "JONES"}),
                 R"({"finding": "key_missing", "record": 4}
)"});
    {
        IndexBuilder b = two_leaves({leaf(1, "ADAMS"), leaf(2, "BAKER")}, {leaf(3, "SMITH")});
        b.poke(24, {'N', 'O', 'S', 'U', 'C', 'H', 0});
        f.push_back({"table: expression not evaluated", b.bytes(), names_table({"ADAMS", "BAKER", "SMITH", "TODD"}),
                     R"({"finding": "expression_not_evaluated", "expression": "NOSUCH", "reason": "field NOSUCH is not in the table"}
{"finding": "record_missing", "record": 4, "through": 4}
)"});
    }
    return f;
}

Bytes records_zero() {
    const SortedKeys keys{
        .count = 5000,
        .key = [](std::uint64_t i) { return text_key("KEY" + std::to_string(100000 + i), 10); },
        .record = [](std::uint64_t) { return std::uint32_t{0}; }};
    return build_sorted_index({.key_length = 10, .key_type = 0, .key_record_size = 20}, keys, 25);
}

}  // namespace keyrake::testing
