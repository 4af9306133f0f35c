// keyrake-check on every .ntx pair of the xBase corpus (read in place,
// skipped where it is not at hand): each verdict and its findings are what
// the files' own bytes and tables show of them, sound, stale or following
// a national collation.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/corpus_files.hpp"
#include "support/memory_tables.hpp"

namespace keyrake::testing {
namespace {

const std::string CORPUS = KEYRAKE_CORPUS_XBASE_DIR;

struct Pair {
    const char* index;
    const char* table;
    int status;
    const char* findings;
};

constexpr const char* XS = "X-Sharp_XSharpPublic/";

const Pair PAIRS[] = {
    {"TESTNTX2.NTX", "TESTNTX2.DBF", 0, ""},
    {"10kDate.ntx", "TEST10K.DBF", 0, ""},
    {"10kSalary.ntx", "TEST10K.DBF", 0, ""},  // -Salary: 10,000 negative keys
    {"10kState.ntx", "TEST10K.DBF", 1, "key_mismatch 9780"},  // built over other data
    {"Custname.ntx", "Customer.dbf", 0, ""},
    {"Custnum.ntx", "Customer.dbf", 0, ""},
    {"Ordcust.ntx", "Orders.dbf", 1, "record_missing 1"},  // records 94 and 95 never indexed
    {"Ordernum.ntx", "Orders.dbf", 1, "record_missing 1"},
    {"BYOR_CUSTNAME.NTX", "BYOR_customer.dbf", 1, "key_mismatch 3"},
    {"BYOR_CUSTNUM.NTX", "BYOR_customer.dbf", 1, "key_mismatch 1"},
    {"at_55afcd7/10kName1.ntx", "TEST10K.DBF", 0, ""},
    {"at_55afcd7/10kName2.ntx", "TEST10K.DBF", 0, ""},  // FOR AGE>40: 7,487 of 10,000
    {"at_55afcd7/10kSalary.ntx", "TEST10K.DBF", 0, ""},
    {"at_c3c7cbf/VO_German_TEST1ANSI1.NTX", "at_c3c7cbf/VO_German_TEST1ANSI.DBF", 0, "collation 1"},
    {"at_c3c7cbf/VO_German_TEST1ANSI2.NTX", "at_c3c7cbf/VO_German_TEST1ANSI.DBF", 0, ""},
    {"at_c3c7cbf/VO_German_test1Ansi3.ntx", "at_c3c7cbf/VO_German_TEST1ANSI.DBF", 0, ""},
    {"at_c3c7cbf/VO_German_test1Oem1.ntx", "at_c3c7cbf/VO_German_TEST1OEM.DBF", 0, "collation 1"},
    {"at_c3c7cbf/VO_German_test1Oem2.ntx", "at_c3c7cbf/VO_German_TEST1OEM.DBF", 0, ""},
    {"at_c3c7cbf/VO_German_test1Oem3.ntx", "at_c3c7cbf/VO_German_TEST1OEM.DBF", 0, ""},
    {"at_c3c7cbf/VO_German2_test1Oem1.ntx", "at_c3c7cbf/VO_German_TEST1OEM.DBF", 0, "collation 1"},
    {"at_c3c7cbf/VO_10kState.ntx", "TEST10K.DBF", 0, ""},
    {"at_c3c7cbf/VO_test2Ansi1.ntx", "at_c3c7cbf/VO_TEST2ANSI.DBF", 0, ""},  // its free page is no page lost
    {"at_c3c7cbf/VO_test2Ansi2.ntx", "at_c3c7cbf/VO_TEST2ANSI.DBF", 0, ""},
    {"at_c3c7cbf/VO_test2Ansi3.ntx", "at_c3c7cbf/VO_TEST2ANSI.DBF", 0, ""},
    {"at_c3c7cbf/XSharp_test2Ansi1.ntx", "at_c3c7cbf/XSharp_Test2Ansi.DBF", 1, "key_mismatch 1"},  // record 129
    {"at_c3c7cbf/XSharp_test2Ansi3.ntx", "at_c3c7cbf/XSharp_Test2Ansi.DBF", 0, ""},
    {"at_0e694ff/TESTDBF.NTX", "at_0e694ff/testdbf.DBF", 0, ""},
};

const Pair OTHERS[] = {
    {"clip-itk_clip-itk/custlast.ntx", "clip-itk_clip-itk/customer.dbf", 1, "record_past_end 1"},
    {"clip-itk_clip-itk/custname.ntx", "clip-itk_clip-itk/customer.dbf", 1, "record_past_end 328"},
    {"incubus_DBD-XBase/ntx-char.ntx", "incubus_DBD-XBase/ntx-char.dbf", 0, ""},
};

void check_pair(const std::string& index, const std::string& table, const Pair& pair) {
    const Bytes index_bytes = read_bytes(CORPUS + "/" + index);
    if (index_bytes.empty()) GTEST_SKIP() << "no " << index << " in " << CORPUS;
    const CheckResult r = check_with({"--json", index, table}, index_bytes, read_bytes(CORPUS + "/" + table));
    EXPECT_EQ(r.status, pair.status) << index << "\n" << r.err;
    EXPECT_EQ(kind_counts(r.out), pair.findings) << index;
}

TEST(NtxCorpusCheck, EachPairGivesWhatItsBytesShow) {
    if (!std::filesystem::is_directory(CORPUS)) GTEST_SKIP() << "no corpus at " << CORPUS;
    for (const Pair& pair : PAIRS) check_pair(std::string(XS) + pair.index, std::string(XS) + pair.table, pair);
    for (const Pair& pair : OTHERS) check_pair(pair.index, pair.table, pair);
}

TEST(NtxCorpusCheck, TheForConditionLeavesOutTheRecordsItShould) {
    const std::string index = std::string(XS) + "at_55afcd7/10kName2.ntx";
    const Bytes bytes = read_bytes(CORPUS + "/" + index);
    if (bytes.empty()) GTEST_SKIP() << "no " << index << " in " << CORPUS;
    const CheckResult r = check_with({index, "TEST10K.DBF"}, bytes, read_bytes(CORPUS + "/" + XS + "TEST10K.DBF"));
    EXPECT_NE(r.out.find("totals: 606 pages, 7,487 entries, 10,000 records; damage 0, notes 0\n"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace keyrake::testing
