// The check's walk over the tree: depth first from the root, in the order
// keyrake prints, but each page at most once and on past damage. A damaged
// page is reported and what hangs below it skipped; the walk goes on with
// the next pointer. It holds one page buffer per level (at most 64 levels)
// and a bit for each page of the file, and never recurses.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "index_check/finding.hpp"
#include "index_check/table_check.hpp"
#include "index_check/visited_pages.hpp"
#include "index_format/index_file.hpp"
#include "index_format/index_header.hpp"

namespace keyrake::check {

inline constexpr std::uint32_t MAX_LEVELS = 64;

// Where the leaf entries go, in walk order: the table's record checks.
class LeafEntries {
public:
    virtual ~LeafEntries() = default;
    virtual void leaf_entry(std::uint32_t page, std::uint32_t entry, std::uint32_t record,
                            std::span<const std::uint8_t> key) = 0;
};

struct WalkTotals {
    std::uint64_t pages = 0;    // pages read and checked
    std::uint64_t entries = 0;  // leaf entries: the keys the index holds
};

class IndexWalk {
public:
    IndexWalk(IndexFile& file, const IndexHeader& header, FindingSink& findings, LeafEntries* leaves);

    // False only when there is no memory for the map of visited pages.
    bool reserve();
    // Walks the whole tree, then tells the notes on pages no pointer reached.
    void walk();
    const WalkTotals& totals() const { return totals_; }

private:
    struct Bound {
        std::span<const std::uint8_t> key;
        bool present = false;
    };
    struct Level {
        std::array<std::uint8_t, PAGE_SIZE> bytes;
        std::uint32_t page = 0;
        std::uint32_t pointers = 0;  // child pointers to follow: 0 for a leaf or a damaged page
        std::uint32_t next = 0;      // the next of them
        Bound lower, upper;          // the keys this page's keys must lie between
    };

    // Reads `page` into level `depth` and checks it; false when it could not be read.
    bool enter(std::uint32_t page, std::uint32_t depth, Bound lower, Bound upper);
    void check_page(Level& level, std::uint32_t depth);
    void check_keys(Level& level, bool leaf);
    void check_leaf_depth(const Level& level, std::uint32_t depth);
    // Follows the next child pointer of level `depth`; true when it entered
    // the page one level down.
    bool descend(std::uint32_t depth);
    bool on_path(std::uint32_t page, std::uint32_t depth) const;
    std::optional<std::span<const std::uint8_t>> key_of(const Level& level, std::uint32_t i) const;

    Finding at_page(FindingKind kind, std::uint32_t page) const;
    void report(const Finding& finding) { findings_.found(finding); }

    IndexFile& file_;
    const IndexHeader& header_;
    FindingSink& findings_;
    LeafEntries* leaves_;
    KeyKind kind_;
    std::uint16_t key_length_;
    bool unique_;
    VisitedPages visited_;
    std::array<Level, MAX_LEVELS> levels_;
    std::optional<std::uint32_t> leaf_depth_;
    // The last leaf key in walk order, for a unique index's duplicates.
    std::array<std::uint8_t, PAGE_SIZE> last_leaf_key_{};
    bool has_last_leaf_key_ = false;
    WalkTotals totals_;
};

}  // namespace keyrake::check
