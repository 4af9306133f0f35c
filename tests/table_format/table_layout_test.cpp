// Opening tables: what the header and field descriptors say, and how many
// records the file really holds.
#include <gtest/gtest.h>

#include "support/table_builder.hpp"
#include "table_format/findings_text.hpp"
#include "table_format/table_header.hpp"

namespace keyrake::testing {
namespace {

using Bytes = std::vector<std::uint8_t>;

TableBuilder three_records() {
    TableBuilder builder({{"CODE", 'C', 4}, {"AMOUNT", 'N', 8, 2}});
    builder.record({"A", "1.00"}).record({"B", "2.00"}, true).record({"C", "3.00"});
    return builder;
}

void put_u16(Bytes& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

struct OpenCase {
    const char* name;
    Bytes bytes;
    check::TableProblem problem;
    std::uint32_t records;
    const char* detail;
};

std::vector<OpenCase> open_cases() {
    std::vector<OpenCase> cases;
    Bytes sound = three_records().bytes();  // 32 + 2 * 32 + 1 = 97 header bytes, records of 13
    cases.push_back({"sound", sound, check::TableProblem::none, 3, ""});

    Bytes cut = sound;
    cut.resize(97 + 13 * 2 + 5);
    cases.push_back({"cut inside the third record", cut, check::TableProblem::none, 2, ""});

    Bytes no_end_byte = sound;
    no_end_byte.pop_back();
    cases.push_back({"no end byte", no_end_byte, check::TableProblem::none, 3, ""});

    TableBuilder claim = three_records();
    claim.claimed_records = 0xFFFFFFFFu;
    cases.push_back({"claims 4 billion", claim.bytes(), check::TableProblem::none, 3, ""});

    TableBuilder fewer = three_records();
    fewer.claimed_records = 1;
    cases.push_back({"claims fewer than it holds", fewer.bytes(), check::TableProblem::none, 1, ""});

    TableBuilder no_records({{"CODE", 'C', 4}});
    cases.push_back({"no records", no_records.bytes(), check::TableProblem::none, 0, ""});

    Bytes filled = sound;  // descriptors fill the header, with no 0x0D after them
    put_u16(filled, 8, 96);
    cases.push_back({"descriptors fill the header", filled, check::TableProblem::none, 3, ""});

    TableBuilder zero = three_records();
    zero.record_length = 0;
    cases.push_back({"record length 0", zero.bytes(), check::TableProblem::not_a_table, 0,
                     "its record length is 0"});

    TableBuilder short_records = three_records();
    short_records.record_length = 12;
    cases.push_back({"fields longer than the record", short_records.bytes(),
                     check::TableProblem::not_a_table, 0, "its fields take 13 bytes of a record of 12"});

    TableBuilder past = three_records();
    past.header_length = 80;
    cases.push_back({"descriptors past the header", past.bytes(), check::TableProblem::not_a_table, 0,
                     "its field descriptors run past its header length 80"});

    Bytes unended = sound;
    unended[96] = 'X';  // no 0x0D; the next descriptor would start at 96
    put_u16(unended, 8, 0xFFFF);
    cases.push_back({"descriptors run to the end of the file", unended, check::TableProblem::not_a_table,
                     0, "the file ends inside its header"});

    TableBuilder tiny_header = three_records();
    tiny_header.header_length = 32;
    cases.push_back({"header of 32 bytes", tiny_header.bytes(), check::TableProblem::not_a_table, 0,
                     "its header length 32 leaves no room for the field descriptors' end"});

    Bytes prefix_only(sound.begin(), sound.begin() + 20);
    cases.push_back({"shorter than a header", prefix_only, check::TableProblem::not_a_table, 0,
                     "it holds 20 bytes, fewer than a table header"});
    cases.push_back({"empty", {}, check::TableProblem::not_a_table, 0,
                     "it holds 0 bytes, fewer than a table header"});
    return cases;
}

TEST(TableLayout, OpensWhatTheFileHolds) {
    for (const OpenCase& c : open_cases()) {
        SCOPED_TRACE(c.name);
        MemoryTable source(c.bytes);
        FindingsText findings;
        Bytes expression = {'C', 'O', 'D', 'E'};
        check::IndexKeys keys{KeyKind::character, 4, false, expression};
        check::TableCheck check(source, keys, findings);
        EXPECT_EQ(check.open(), c.problem);
        EXPECT_EQ(std::string(check.problem_detail()), c.detail);
        if (c.problem == check::TableProblem::none) {
            EXPECT_EQ(check.record_count(), c.records);
            EXPECT_LT(source.reads, 40u);  // the end is found by halving, not record by record
        }
    }
}

TEST(TableLayout, AFailedReadIsUnreadable) {
    for (std::uint64_t fail_from : {0u, 40u, 97u + 13u}) {
        SCOPED_TRACE(fail_from);
        MemoryTable source(three_records().bytes());
        source.fail_from = fail_from;
        FindingsText findings;
        check::IndexKeys keys{KeyKind::character, 4, false, {}};
        check::TableCheck check(source, keys, findings);
        EXPECT_EQ(check.open(), check::TableProblem::unreadable);
    }
}

TEST(TableLayout, FieldsLieInDescriptorOrderAfterTheFlag) {
    // Clipper keeps the high byte of a long character field's length in
    // the decimals byte.
    TableBuilder builder({{"Name", 'C', 300}, {"AMOUNT", 'N', 8, 2}, {"BORN", 'D', 8}}, 0x03);
    Bytes bytes = builder.bytes();
    table::TableLayout layout;
    ASSERT_EQ(table::decode_prefix(std::span<const std::uint8_t, 32>(bytes.data(), 32), layout), "");
    ASSERT_EQ(table::decode_fields(bytes, layout), "");
    ASSERT_EQ(layout.fields.size(), 3u);
    EXPECT_EQ(layout.fields[0].length, 300u);
    EXPECT_EQ(layout.fields[0].offset, 1u);
    EXPECT_EQ(layout.fields[1].offset, 301u);
    EXPECT_EQ(layout.fields[1].decimals, 2);
    EXPECT_EQ(layout.fields[2].offset, 309u);
    EXPECT_EQ(layout.record_length, 317);
    EXPECT_EQ(layout.find("NAME"), &layout.fields[0]);
    EXPECT_EQ(layout.find("born"), &layout.fields[2]);
    EXPECT_EQ(layout.find("BORN2"), nullptr);
}

}  // namespace
}  // namespace keyrake::testing
