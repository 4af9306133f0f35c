// keyrake-check on every .cdx/.dcx pair of the xBase corpus (read in place,
// skipped where it is not at hand): each verdict and its findings are what
// the files' own bytes and tables show of them: sound, stale, following a
// national collation, or the three X# files documented as corrupt, whose
// tag UID holds extra entries with old keys for records it also holds
// rightly, while their tag RELATIE is sound.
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
    const char* table;  // "" for none
    int status;
    const char* findings;
};

// Unreached pages are the free nodes FoxPro and CodeBase leave in a file.
const Pair PAIRS[] = {
    {"X-Sharp_XSharpPublic/TEST10K.CDX", "X-Sharp_XSharpPublic/TEST10K.DBF", 0, "collation 3"},
    {"X-Sharp_XSharpPublic/VFP_Categories.CDX", "X-Sharp_XSharpPublic/VFP_categories.dbf", 1, "record_missing 1"},
    {"X-Sharp_XSharpPublic/VFP_Customers.CDX", "X-Sharp_XSharpPublic/VFP_customers.dbf", 1, "collation 2, key_mismatch 52, record_missing 1"},
    {"X-Sharp_XSharpPublic/VFP_customercustomerdemo.cdx", "X-Sharp_XSharpPublic/VFP_customercustomerdemo.dbf", 0, ""},
    {"X-Sharp_XSharpPublic/VFP_customerdemographics.cdx", "X-Sharp_XSharpPublic/VFP_customerdemographics.dbf", 0, ""},
    {"X-Sharp_XSharpPublic/VFP_employees.cdx", "X-Sharp_XSharpPublic/VFP_employees.dbf", 0, "unreached_pages 1"},
    {"X-Sharp_XSharpPublic/VFP_employeeterritories.cdx", "X-Sharp_XSharpPublic/VFP_employeeterritories.dbf", 0, ""},
    {"X-Sharp_XSharpPublic/VFP_orderdetails.cdx", "X-Sharp_XSharpPublic/VFP_orderdetails.dbf", 0, ""},
    {"X-Sharp_XSharpPublic/VFP_orders.cdx", "X-Sharp_XSharpPublic/VFP_orders.dbf", 0, "unreached_pages 1"},
    {"X-Sharp_XSharpPublic/VFP_products.cdx", "X-Sharp_XSharpPublic/VFP_products.dbf", 0, "unreached_pages 1"},
    {"X-Sharp_XSharpPublic/VFP_region.cdx", "X-Sharp_XSharpPublic/VFP_region.dbf", 0, ""},
    {"X-Sharp_XSharpPublic/VFP_shippers.cdx", "X-Sharp_XSharpPublic/VFP_shippers.dbf", 0, ""},
    {"X-Sharp_XSharpPublic/VFP_suppliers.cdx", "X-Sharp_XSharpPublic/VFP_suppliers.dbf", 0, "unreached_pages 1"},
    {"X-Sharp_XSharpPublic/VFP_territories.cdx", "X-Sharp_XSharpPublic/VFP_territories.dbf", 0, ""},
    {"X-Sharp_XSharpPublic/CORRUPT1.CDX", "X-Sharp_XSharpPublic/Corrupt1.DBF", 1, "key_mismatch 4, record_twice 4"},
    {"X-Sharp_XSharpPublic/Corrupt2.cdx", "X-Sharp_XSharpPublic/Corrupt2.dbf", 1, "key_mismatch 1, record_twice 1"},
    {"X-Sharp_XSharpPublic/Corrupt3.CDX", "X-Sharp_XSharpPublic/Corrupt3.DBF", 1, "key_mismatch 2, record_twice 2"},
    {"X-Sharp_XSharpPublic/at_0e694ff/testcdx.cdx", "X-Sharp_XSharpPublic/at_0e694ff/testcdx.DBF", 0, ""},
    {"infused_dbf/calls.CDX", "infused_dbf/calls.dbf", 0, "unreached_pages 1"},
    {"infused_dbf/contacts.CDX", "infused_dbf/contacts.dbf", 0, "unreached_pages 1"},
    {"infused_dbf/setup.CDX", "infused_dbf/setup.dbf", 0, ""},
    {"infused_dbf/types.CDX", "infused_dbf/types.dbf", 0, ""},
    {"infused_dbf/FOXPRO-DB-TEST.DCX", "infused_dbf/FOXPRO-DB-TEST.DBC", 0, ""},
    {"iryndin_jdbf/TEXTO.CDX", "iryndin_jdbf/texto.dbf", 0, ""},
    {"luads_php-xbase/issue115.cdx", "luads_php-xbase/issue115.dbf", 1, "record_missing 2"},
    {"MPSystemsServices_CodeBase-for-DBF/DATA1.CDX", "MPSystemsServices_CodeBase-for-DBF/DATA1.DBF", 0, ""},
    {"MPSystemsServices_CodeBase-for-DBF/EXAMPLE.CDX", "MPSystemsServices_CodeBase-for-DBF/EXAMPLE.DBF", 1, "key_mismatch 1, record_missing 1"},
    {"MPSystemsServices_CodeBase-for-DBF/INVENT.CDX", "MPSystemsServices_CodeBase-for-DBF/INVENT.DBF", 1, "key_mismatch 4, record_past_end 2"},
    {"MPSystemsServices_CodeBase-for-DBF/DBF.CDX", "MPSystemsServices_CodeBase-for-DBF/DBF.DBF", 0, ""},
    {"MPSystemsServices_CodeBase-for-DBF/STUDENT.CDX", "MPSystemsServices_CodeBase-for-DBF/STUDENT.DBF", 0, ""},
    {"MPSystemsServices_CodeBase-for-DBF/STUDENT2.CDX", "MPSystemsServices_CodeBase-for-DBF/STUDENT.DBF", 0, ""},
    {"MPSystemsServices_CodeBase-for-DBF/PERSON2.CDX", "MPSystemsServices_CodeBase-for-DBF/PERSON2.DBF", 0, "unreached_pages 1"},
    {"MPSystemsServices_CodeBase-for-DBF/ENROLL.CDX", "MPSystemsServices_CodeBase-for-DBF/ENROLL.DBF", 0, ""},
    {"MPSystemsServices_CodeBase-for-DBF/INFO.CDX", "MPSystemsServices_CodeBase-for-DBF/INFO.DBF", 0, ""},
    {"MPSystemsServices_CodeBase-for-DBF/NAMES.CDX", "MPSystemsServices_CodeBase-for-DBF/NAMES.DBF", 0, ""},
    {"MPSystemsServices_CodeBase-for-DBF/TEST.CDX", "MPSystemsServices_CodeBase-for-DBF/TEST.DBF", 1, "expression_not_evaluated 2, record_missing 1"},
    {"MPSystemsServices_CodeBase-for-DBF/table1.CDX", "MPSystemsServices_CodeBase-for-DBF/table1.dbf", 0, ""},
    {"MPSystemsServices_CodeBase-for-DBF/CB6DEMO.CDX", "MPSystemsServices_CodeBase-for-DBF/CB6DEMO.DBF", 0, ""},
    {"MPSystemsServices_CodeBase-for-DBF/NUMTAGS.CDX", "", 0, ""},
    {"MPSystemsServices_CodeBase-for-DBF/CHARTAGS.CDX", "", 0, ""},
    {"MPSystemsServices_CodeBase-for-DBF/ACCOUNT4.cdx", "MPSystemsServices_CodeBase-for-DBF/account4.dbf", 0, ""},
    {"MPSystemsServices_CodeBase-for-DBF/PRIV4.cdx", "MPSystemsServices_CodeBase-for-DBF/PRIV4.dbf", 0, ""},
    {"vcatafesta_sci/linux_lista.cdx", "vcatafesta_sci/linux_lista.dbf", 1, "key_mismatch 61, record_missing 11"},
    {"incubus_DBD-XBase/rooms.cdx", "incubus_DBD-XBase/rooms.dbf", 0, "unreached_pages 1"},
};

TEST(CdxCorpusCheck, EachPairGivesWhatItsBytesShow) {
    if (!std::filesystem::is_directory(CORPUS)) GTEST_SKIP() << "no corpus at " << CORPUS;
    for (const Pair& pair : PAIRS) {
        const Bytes index = read_bytes(CORPUS + "/" + pair.index);
        if (index.empty()) continue;  // kept aside
        const bool table = pair.table[0] != '\0';
        std::vector<std::string> args = {"--json", pair.index};
        if (table) args.push_back(pair.table);
        const CheckResult r =
            check_with(args, index, table ? std::optional<Bytes>(read_bytes(CORPUS + "/" + pair.table)) : std::nullopt);
        EXPECT_EQ(r.status, pair.status) << pair.index << "\n" << r.err;
        EXPECT_EQ(kind_counts(r.out), pair.findings) << pair.index;
    }
}

TEST(CdxCorpusCheck, TheCorruptFilesShowUidsExtraEntriesWithOldKeysAndRelatieSound) {
    const std::string index = "X-Sharp_XSharpPublic/CORRUPT1.CDX";
    const Bytes bytes = read_bytes(CORPUS + "/" + index);
    if (bytes.empty()) GTEST_SKIP() << "no " << index << " in " << CORPUS;
    const CheckResult r = check_with({index, "Corrupt1.DBF"}, bytes, read_bytes(CORPUS + "/X-Sharp_XSharpPublic/Corrupt1.DBF"));
    EXPECT_NE(r.out.find("tag UID: page 0x37000, entry 11: the index names record 3,482 (key "
                         "\"X20200424-5603932-9576\") a second time, after page 0x37200, entry 7\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("tag UID: page 0x37000, entry 11: record 3,482 gives the key \"20200424-5603932-9576\" in "
                         "the table, not the one this index entry holds\n"),
              std::string::npos)
        << r.out;
    EXPECT_EQ(r.out.find("tag RELATIE: page"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace keyrake::testing
