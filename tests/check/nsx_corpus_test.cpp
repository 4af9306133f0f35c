// keyrake-check on the real .nsx files of the xBase corpus with their tables
// (../shared/corpus-xbase, read in place; skipped where it is not at hand):
// every tag of NOTA, CM and VENDEMOV is sound against its table, the
// DATETOSTR tags with DATETOSTR taken as DTOS.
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
    const char* summary;  // the JSON summary's counts
};

TEST(NsxCorpusCheck, EveryTagAgreesWithItsTable) {
    const Pair pairs[] = {
        {"vcatafesta_sci/NOTA.NSX", "vcatafesta_sci/nota.dbf", "\"pages\": 85, \"entries\": 19353, \"records\": 6451"},
        {"vcatafesta_sci/CM.NSX", "vcatafesta_sci/CM.DBF", "\"pages\": 12, \"entries\": 920, \"records\": 230"},
        {"vcatafesta_sci/VENDEMOV.NSX", "vcatafesta_sci/vendemov.dbf", "\"pages\": 6, \"entries\": 558, \"records\": 93"},
    };
    std::size_t checked = 0;
    for (const Pair& p : pairs) {
        const std::string index = CORPUS + "/" + p.index, table = CORPUS + "/" + p.table;
        std::error_code error;
        if (!std::filesystem::is_regular_file(index, error) || !std::filesystem::is_regular_file(table, error)) continue;
        const CheckResult r = check_with({"--json", "test.nsx", "test.dbf"}, read_bytes(index), read_bytes(table));
        EXPECT_EQ(r.status, 0) << p.index << "\n" << r.out << r.err;
        EXPECT_EQ(r.out.rfind("{\"summary\": ", 0), 0u) << p.index << "\n" << r.out;
        EXPECT_NE(r.out.find(p.summary), std::string::npos) << p.index << "\n" << r.out;
        EXPECT_NE(r.out.find("\"damage\": 0, \"notes\": 0}}"), std::string::npos) << p.index << "\n" << r.out;
        ++checked;
    }
    if (checked == 0) GTEST_SKIP() << "no .nsx pairs in " << CORPUS;
}

}  // namespace
}  // namespace keyrake::testing
