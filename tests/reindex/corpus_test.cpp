// The corpus of real indexes and their tables (../shared/corpus, read in
// place), each rebuilt from its table with --like: where dBASE or Clipper
// laid the index out from its keys in order, the rebuilt file equals it in
// every byte the format defines; and every rebuilt index checks sound
// against its table. Skipped where the corpus is not at hand.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/reindex_platform.hpp"
#include "reindex/reindex_run.hpp"
#include "support/file_bytes.hpp"
#include "support/memory_tables.hpp"
#include "support/scratch_dir.hpp"

namespace keyrake::testing {
namespace {

const std::string CORPUS = KEYRAKE_CORPUS_DIR;

// Why a rebuilt index differs from the original, for each that does.
const std::map<std::string, std::string>& differing() {
    static const std::map<std::string, std::string> files = {
        {"incubus_DBD-XBase/ndx-char.ndx", "built by insertion: leaves of 4 keys where 5 fit"},
        {"wing32s_dbase/DATEADDP.NDX", "key type 0 over doubles, and its own page order"},
        {"wing32s_dbase/YEARP.NDX", "key type 0 over doubles, and its own page order"},
        {"wing32s_dbase/DEVNAMEP.NDX", "keys out of byte order"},
        {"wing32s_dbase/LARGEDB.NDX", "keys out of byte order"},
        {"kbohling_xBaseJ/classId.ndx", "stale: a record past the table's end; keys padded with zeros"},
        {"kbohling_xBaseJ/TchrClass.ndx", "stale: a record past the table's end; keys padded with zeros"},
        {"brauliomvaldes_proyectos-dbase3plus-clipper/CLIENTES.NDX", "stale: 1 key for 59 records"},
        {"brauliomvaldes_proyectos-dbase3plus-clipper/DETALLE.NDX", "stale: 5 keys for 28,849 records"},
        {"brauliomvaldes_proyectos-dbase3plus-clipper/MOVIM.NDX", "stale: 2 keys for 7,928 records"},
        {"RegentGaudreau_tDBF-component-for-Delphi-and-BCB/price.ndx", "built by insertion"},
        {"RegentGaudreau_tDBF-component-for-Delphi-and-BCB/title.ndx", "built by insertion"},
        {"RegentGaudreau_tDBF-component-for-Delphi-and-BCB/at_e3eda42/price.ndx", "built by insertion"},
        {"RegentGaudreau_tDBF-component-for-Delphi-and-BCB/at_e3eda42/title.ndx", "built by insertion"},
    };
    return files;
}

std::uint32_t u32(const std::string& b, std::size_t at) {
    return static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at])) |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<std::uint8_t>(b[at + 3])) << 24;
}
std::uint32_t u16(const std::string& b, std::size_t at) { return u32(b, at) & 0xFFFF; }

// The bytes the format defines, field by field, one line each: the
// header's fields (the key expression up to its zero byte), and each
// page's key count, each entry's left page, record and key bytes, and an
// interior page's right pointer. Not what lies past them.
std::vector<std::string> defined_fields(const std::string& b) {
    std::vector<std::string> fields;
    if (b.size() < 512) return {"short file"};
    const std::size_t end = b.find('\0', 24);
    fields.push_back("root " + std::to_string(u32(b, 0)) + ", total pages " + std::to_string(u32(b, 4)) +
                     ", key length " + std::to_string(u16(b, 12)) + ", max keys " + std::to_string(u16(b, 14)) +
                     ", key type " + std::to_string(u16(b, 16)) + ", entry size " + std::to_string(u16(b, 18)) +
                     ", unique " + std::to_string(static_cast<std::uint8_t>(b[23])) + ", expression '" +
                     b.substr(24, std::min<std::size_t>(end, 512) - 24) + "'");
    const std::size_t stride = u16(b, 18), key_length = u16(b, 12);
    for (std::size_t page = 1; (page + 1) * 512 <= b.size(); ++page) {
        const std::size_t base = page * 512;
        const std::uint32_t count = u32(b, base);
        std::ostringstream line;
        line << "page " << page << ": " << count << " keys";
        bool leaf = true;
        for (std::size_t i = 0; i < count && 4 + i * stride + 8 + key_length <= 512; ++i) {
            const std::size_t at = base + 4 + i * stride;
            if (i == 0) leaf = u32(b, at) == 0;
            line << " [" << u32(b, at) << " " << u32(b, at + 4) << " ";
            for (std::size_t k = 0; k < key_length; ++k) line << std::hex << (static_cast<unsigned>(b[at + 8 + k]) & 0xFF) << std::dec << ".";
            line << "]";
        }
        if (!leaf && 4 + count * stride + 4 <= 512) line << " right " << u32(b, base + 4 + count * stride);
        fields.push_back(line.str());
    }
    return fields;
}

class StringSink final : public OutputSink {
public:
    bool write(std::span<const char> bytes) override {
        text.append(bytes.data(), bytes.size());
        return true;
    }
    std::string text;
};

TEST(ReindexCorpus, RebuildsEveryPairSoundAndDBaseLayoutsByteForByte) {
    std::ifstream pairs(CORPUS + "/pairs.tsv");
    if (!pairs) GTEST_SKIP() << "no corpus at " << CORPUS;
    // A directory of this process's own, as CTest runs tests side by side.
    const std::filesystem::path scratch = scratch_path("reindex-corpus");
    std::filesystem::create_directories(scratch);
    std::string line;
    std::size_t equal = 0, rebuilt = 0;
    while (std::getline(pairs, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t tab = line.find('\t');
        const std::string index = line.substr(0, tab), table_name = line.substr(tab + 1);
        if (table_name == "-") continue;  // its table is not in the corpus
        SCOPED_TRACE(index);
        const std::string dir = index.substr(0, index.rfind('/') + 1);
        const std::string table = CORPUS + "/" + dir + table_name;
        const std::string out = (scratch / std::to_string(rebuilt++)).string() + ".ndx";
        const std::string original = CORPUS + "/" + index;
        std::vector<std::string_view> arguments = {table, out, "--like", original};
        platform::NativeReindexSystem system;
        StringSink summary, trouble;
        ASSERT_EQ(reindex::run_reindex(arguments, system, summary, trouble), 0) << trouble.text;
        // xBaseJ's table holds a fourth record its header does not count
        // (the one its indexes name): noted, and left out as dBASE leaves it.
        const bool uncounted = dir == "kbohling_xBaseJ/";
        EXPECT_EQ(trouble.text, uncounted ? "keyrake-reindex: note: " + table +
                                                " holds more than the 3 records its header claims; the index holds those 3\n"
                                          : "");

        const std::string made = read_file(out);
        const std::string table_bytes = read_file(table);
        CheckResult check = check_on(Bytes(made.begin(), made.end()), Bytes(table_bytes.begin(), table_bytes.end()), false);
        EXPECT_EQ(check.status, 0) << check.out;

        const std::vector<std::string> ours = defined_fields(made), theirs = defined_fields(read_file(original));
        auto why = differing().find(index);
        if (why == differing().end()) {
            EXPECT_EQ(ours, theirs);
            equal += ours == theirs;
        } else {
            EXPECT_NE(ours, theirs) << "now equal, though " << why->second;
        }
    }
    EXPECT_EQ(equal, 16u);
    std::filesystem::remove_all(scratch);
}

}  // namespace
}  // namespace keyrake::testing
