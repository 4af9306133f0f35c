// The corpus of real indexes and their tables (../shared/corpus, read in
// place): each pair in pairs.tsv gives the findings below, each looked at
// in the files' bytes. Skipped where the corpus is not at hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "support/file_bytes.hpp"
#include "support/memory_tables.hpp"

namespace keyrake::testing {
namespace {

struct Expected {
    // Each kind found and how often, in kind order: "" for a sound pair.
    std::string counts;
    // The JSON lines, whole, where there are few; else some that must be there.
    std::string lines;
    bool whole = true;
};

// Sound: every index the writers of dBASE III and IV, dBASE 5, Clipper,
// TDbf, xBaseJ and the Perl tests made, against its table.
const Expected SOUND{"", ""};

const std::map<std::string, Expected>& expected() {
    static const std::map<std::string, Expected> pairs = {
        {"incubus_DBD-XBase/ndx-char.ndx", SOUND},
        {"incubus_DBD-XBase/ndx-date.ndx", SOUND},
        {"incubus_DBD-XBase/ndx-num.ndx", SOUND},
        {"wing32s_dbase/DATEADD3.NDX", SOUND},
        // The Pascal writer's numeric and date indexes say character keys
        // (key type 0) but hold doubles: as dBASE compares them, byte by
        // byte, the doubles are out of order.
        {"wing32s_dbase/DATEADDP.NDX",
         {"key_order=87 key_range=782 expression_not_evaluated=1",
          R"({"finding": "expression_not_evaluated", "expression": "dateadd", "reason": "it gives a numeric value, and the index holds character keys"}
)",
          false}},
        {"wing32s_dbase/DEVNAME3.NDX", SOUND},
        // The same writer sorts names with accented letters where the
        // letters would be, but stores them as "?": out of byte order, and
        // not the table's keys (0x8F is Å in code page 437).
        {"wing32s_dbase/DEVNAMEP.NDX",
         {"key_order=9 key_range=31 key_mismatch=48",
          R"({"finding": "key_order", "page": 642, "entry": 1}
{"finding": "key_mismatch", "page": 639, "entry": 8, "record": 73}
)",
          false}},
        {"wing32s_dbase/DEVNAMEU.NDX", SOUND},
        {"wing32s_dbase/PUBNAME3.NDX", SOUND},
        {"wing32s_dbase/TITLE3.NDX", SOUND},
        {"wing32s_dbase/YEAR3.NDX", SOUND},
        {"wing32s_dbase/YEARP.NDX",
         {"key_order=2 key_range=41 expression_not_evaluated=1",
          R"({"finding": "key_order", "page": 249, "entry": 10}
)",
          false}},
        {"wing32s_dbase/LARGEDB.NDX",
         {"key_order=8 key_range=66 key_mismatch=144",
          R"({"finding": "key_order", "page": 1924, "entry": 5}
)",
          false}},
        {"wing32s_dbase/TESTFLTR.NDX", SOUND},
        {"wing32s_dbase/TEXT3.NDX", SOUND},  // its table is not in the corpus
        // The table holds 3 records by its header; the index names a 4th,
        // and under record 3 the key record 3 held before it was replaced.
        {"kbohling_xBaseJ/classId.ndx",
         {"record_past_end=1 key_mismatch=1", R"({"finding": "record_past_end", "page": 1, "entry": 3, "record": 4}
{"finding": "key_mismatch", "page": 1, "entry": 2, "record": 3}
)"}},
        {"kbohling_xBaseJ/TchrClass.ndx",
         {"record_past_end=1 key_mismatch=1", R"({"finding": "record_past_end", "page": 1, "entry": 1, "record": 4}
{"finding": "key_mismatch", "page": 1, "entry": 3, "record": 3}
)"}},
        // Stale: made when the first records were client "001", which
        // now are client "064", and the tables have grown since.
        {"brauliomvaldes_proyectos-dbase3plus-clipper/CLIENTES.NDX",
         {"key_mismatch=1 record_missing=1", R"({"finding": "key_mismatch", "page": 1, "entry": 0, "record": 1}
{"finding": "record_missing", "record": 2, "through": 59}
)"}},
        {"brauliomvaldes_proyectos-dbase3plus-clipper/DETALLE.NDX",
         {"key_mismatch=5 record_missing=1", R"({"finding": "key_mismatch", "page": 1, "entry": 0, "record": 1}
{"finding": "key_mismatch", "page": 1, "entry": 1, "record": 2}
{"finding": "key_mismatch", "page": 1, "entry": 2, "record": 3}
{"finding": "key_mismatch", "page": 1, "entry": 3, "record": 4}
{"finding": "key_mismatch", "page": 1, "entry": 4, "record": 5}
{"finding": "record_missing", "record": 6, "through": 28849}
)"}},
        {"brauliomvaldes_proyectos-dbase3plus-clipper/MOVIM.NDX",
         {"key_mismatch=2 record_missing=1", R"({"finding": "key_mismatch", "page": 1, "entry": 0, "record": 1}
{"finding": "key_mismatch", "page": 1, "entry": 1, "record": 2}
{"finding": "record_missing", "record": 3, "through": 7928}
)"}},
        {"raulp-it_Stock-Dbase-III-a-Python/REP_COD.NDX", SOUND},
        {"raulp-it_Stock-Dbase-III-a-Python/ST_COD.NDX", SOUND},
        {"raulp-it_Stock-Dbase-III-a-Python/ST_DESC.NDX", SOUND},
        {"raulp-it_Stock-Dbase-III-a-Python/ST_MIN.NDX", SOUND},
        {"ha1tch_blipper/BYCODE.NDX", SOUND},
        {"ha1tch_blipper/BYNUM.NDX", SOUND},
        {"ha1tch_blipper/CUS_NAME.NDX", SOUND},
        {"RegentGaudreau_tDBF-component-for-Delphi-and-BCB/price.ndx", SOUND},
        {"RegentGaudreau_tDBF-component-for-Delphi-and-BCB/title.ndx", SOUND},
        {"RegentGaudreau_tDBF-component-for-Delphi-and-BCB/at_e3eda42/price.ndx", SOUND},
        {"RegentGaudreau_tDBF-component-for-Delphi-and-BCB/at_e3eda42/title.ndx", SOUND},
    };
    return pairs;
}

const std::string CORPUS = KEYRAKE_CORPUS_DIR;

Bytes file(const std::string& path) {
    const std::string bytes = read_file(CORPUS + "/" + path);
    return Bytes(bytes.begin(), bytes.end());
}

// The findings' lines, the summary left out.
std::string findings_of(const std::string& out) { return out.substr(0, out.rfind("{\"summary\": ")); }

// Each kind's count, in the order the expectation names them, then any others.
std::string counts_of(const std::string& findings, const std::string& expected_counts) {
    std::map<std::string, int> counts;
    std::istringstream lines(findings);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find("\"finding\": \"") + 12;
        ++counts[line.substr(at, line.find('"', at) - at)];
    }
    std::string text;
    std::istringstream names(expected_counts);
    for (std::string item; names >> item;) {
        const std::string kind = item.substr(0, item.find('='));
        if (!counts.count(kind)) continue;
        text += (text.empty() ? "" : " ") + kind + "=" + std::to_string(counts[kind]);
        counts.erase(kind);
    }
    for (const auto& [kind, n] : counts) text += (text.empty() ? "" : " ") + kind + "=" + std::to_string(n);
    return text;
}

TEST(Corpus, EachPairGivesTheFindingsSeenInItsBytes) {
    std::ifstream pairs(CORPUS + "/pairs.tsv");
    if (!pairs) GTEST_SKIP() << "no corpus at " << CORPUS;
    int checked = 0;
    for (std::string line; std::getline(pairs, line);) {
        if (line.empty() || line[0] == '#') continue;
        const std::string index = line.substr(0, line.find('\t'));
        const std::string table_name = line.substr(line.find('\t') + 1);
        SCOPED_TRACE(index);
        const auto want = expected().find(index);
        ASSERT_NE(want, expected().end()) << "a pair nobody has looked at";
        std::optional<Bytes> table;
        if (table_name != "-") table = file(std::filesystem::path(index).parent_path().string() + "/" + table_name);
        const CheckResult r = check_on(file(index), table, true);
        const std::string findings = findings_of(r.out);
        EXPECT_EQ(counts_of(findings, want->second.counts), want->second.counts);
        if (want->second.whole) {
            EXPECT_EQ(findings, want->second.lines);
        } else {
            std::istringstream lines(want->second.lines);
            for (std::string l; std::getline(lines, l);) EXPECT_NE(findings.find(l + "\n"), std::string::npos) << l;
        }
        const bool damage = want->second.counts.find('=') != std::string::npos &&
                            want->second.counts != "expression_not_evaluated=1";
        EXPECT_EQ(r.status, damage ? 1 : 0);
        ++checked;
    }
    EXPECT_EQ(checked, static_cast<int>(expected().size()));
}

TEST(Corpus, AStalePairReadsWell) {
    const std::string dir = "brauliomvaldes_proyectos-dbase3plus-clipper/";
    if (read_file(CORPUS + "/" + dir + "DETALLE.NDX").empty()) GTEST_SKIP() << "no corpus at " << CORPUS;
    const CheckResult r = check_with({"DETALLE.NDX", "DETALLE.DBF"}, file(dir + "DETALLE.NDX"), file(dir + "DETALLE.DBF"));
    EXPECT_EQ(r.out,
              "DETALLE.NDX against DETALLE.DBF: damage found\n"
              "records 6 to 28,849 are not in the index\n"
              "page 0x1, entry 0: key \"001 1   1 1\" in the index names record 1, whose key in the table is \"064 1   1 1\"\n"
              "page 0x1, entry 1: key \"001 1   1 2\" in the index names record 2, whose key in the table is \"064 1   1 2\"\n"
              "page 0x1, entry 2: key \"001 1   1 3\" in the index names record 3, whose key in the table is \"064 1   1 3\"\n"
              "page 0x1, entry 3: key \"001 1   1 4\" in the index names record 4, whose key in the table is \"064 1   2 1\"\n"
              "page 0x1, entry 4: key \"001 1   2 1\" in the index names record 5, whose key in the table is \"064 1   2 2\"\n"
              "totals: 1 page, 5 entries, 28,849 records; damage 6, notes 0\n"
              "what to do: rebuild the index from its table: keyrake-reindex --force DETALLE.DBF DETALLE.NDX --like DETALLE.NDX\n");
}

}  // namespace
}  // namespace keyrake::testing
