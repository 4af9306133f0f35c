// keyrake-check's walk over an .ntx tree: in key order (child 0, item 0,
// child 1, ..., the right-most child), each page at most once and on past
// damage, one page buffer per level, its own stack. Branch items are real
// keys, so every item, in a branch or a leaf, is an entry for the record
// checks, and every key is compared with the one before it in key order:
// a key below it on the same page is key_order, on another page key_range.
//
// A key below the one before it is damage, unless the first bytes where the
// two differ are ones a national collation orders otherwise than their
// codes: a byte outside printable ASCII letters and digits, or two letters
// in order but for their case (or the same letter). Such keys are held back to the end: when the
// first differing bytes of every pair of neighbours agree on one order of
// the byte values (no byte is put both before and after another), the index
// follows another collation, consistently, and that is one note; otherwise
// each of them is damage too.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "formats/ntx/ntx_header.hpp"
#include "formats/ntx/ntx_page.hpp"
#include "formats/ntx/ntx_walk.hpp"
#include "index_check/finding.hpp"
#include "index_check/index_walk.hpp"
#include "index_check/visited_pages.hpp"
#include "index_format/index_file.hpp"

namespace keyrake::ntx {

// The notes on header fields the walk does not depend on.
void note_ntx_header(const NtxHeader& header, check::FindingSink& findings);

class NtxCheckWalk {
public:
    NtxCheckWalk(IndexFile& file, const NtxHeader& header, check::FindingSink& findings,
                 check::LeafEntries* entries);

    // False only when there is no memory for the map of visited pages.
    bool reserve();
    void walk();
    const check::WalkTotals& totals() const { return totals_; }

private:
    struct Level {
        std::array<std::uint8_t, NTX_PAGE_SIZE> bytes;
        std::uint32_t page = 0;
        std::uint32_t items = 0;      // items to check: 0 for a page whose items cannot be read
        std::uint32_t next = 0;       // the next child (and then item) in key order
        bool child_done = false;      // child `next` has been walked
        bool descend = false;         // whether its children are walked
        std::array<std::uint32_t, MOST_SLOTS> children{};
    };

    bool enter(std::uint32_t page, std::uint32_t depth);
    bool descend(std::uint32_t depth, std::uint32_t child);
    void check_page(Level& level, std::uint32_t depth);
    bool check_slot_table(const Level& level, const NtxPage& node);
    bool check_items_fit(const Level& level, const NtxPage& node, std::uint32_t count);
    void check_children(Level& level, const NtxPage& node, std::uint32_t count, std::uint32_t depth);
    void check_leaf_depth(const Level& level, std::uint32_t depth);
    void check_entry(const Level& level, std::uint32_t item);
    void check_order(const Level& level, std::uint32_t item, std::span<const std::uint8_t> key,
                     std::uint32_t record);
    void check_free_page();
    void settle_held_order();
    void note_unreached();
    bool on_path(std::uint32_t page, std::uint32_t depth) const;

    check::Finding at_page(check::FindingKind kind, std::uint32_t page) const;
    void report(const check::Finding& finding) { findings_.found(finding); }

    IndexFile& file_;
    const NtxHeader& header_;
    check::FindingSink& findings_;
    check::LeafEntries* entries_;
    check::VisitedPages visited_;
    std::array<Level, check::MAX_LEVELS> levels_;
    std::optional<std::uint32_t> leaf_depth_;
    // The key before, in key order, with its record and page.
    std::vector<std::uint8_t> last_key_;
    std::uint32_t last_record_ = 0, last_page_ = 0;
    bool has_last_ = false;
    // Findings of keys out of byte order, held until the order is known,
    // and the order their neighbours put the byte values in.
    std::vector<check::Finding> held_;
    std::uint64_t held_count_ = 0;
    std::array<std::array<std::uint64_t, 4>, 256> before_{};  // before_[a] has bit b: a sorts before b
    check::WalkTotals totals_;
};

}  // namespace keyrake::ntx
