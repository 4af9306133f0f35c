// Sorts the items of a rebuild (sort_item.hpp) within a fixed memory
// budget: while they fit, in memory; past that, each budget's worth is
// sorted and written as a run to scratch space on disk, and the runs are
// merged at the end, each read through a buffer of its share of the budget.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "reindex/key_shape.hpp"

namespace keyrake::reindex {

// Where sorted runs go: a file beside the new index in the tool, memory in
// the tests. Opened on the first run only.
class ScratchSpace {
public:
    virtual ~ScratchSpace() = default;
    // The reason it could not be made, or "".
    virtual std::string open() = 0;
    virtual bool append(std::span<const std::uint8_t> bytes) = 0;
    // Up to into.size() bytes from `offset`: the count delivered, nullopt
    // when the read failed.
    virtual std::optional<std::size_t> read(std::uint64_t offset, std::span<std::uint8_t> into) = 0;
    // Why the last append or read failed.
    virtual std::string failure() const = 0;
};

inline constexpr std::size_t DEFAULT_SORT_BUDGET = 64u << 20;

class KeySorter {
public:
    // `expected` items, as far as known, so that memory grows at most to them.
    KeySorter(const KeyShape& shape, std::size_t budget, ScratchSpace& scratch, std::uint64_t expected);

    // Takes one item of item_size() bytes. False when a run could not be
    // written (error() says why).
    bool add(const std::uint8_t* item);
    // Hands every item to `each`, in order; false when a run could not be
    // read or written, or `each` returned false.
    bool drain(const std::function<bool(const std::uint8_t* item)>& each);

    std::size_t runs() const { return runs_.size(); }
    const std::string& error() const { return error_; }

private:
    // The item's first 16 bytes, most significant first, so that most
    // comparisons never reach the arena.
    struct Ref {
        std::uint64_t high;
        std::uint64_t low;
        std::uint32_t at;  // its index in the arena
    };
    struct Run {
        std::uint64_t offset;
        std::uint64_t items;
    };
    // The item's bytes: in the arena, or laid out from the Ref into `held`.
    const std::uint8_t* item_of(const Ref& ref, std::uint8_t* held) const;
    void sort_memory();
    bool spill();
    bool merge(const std::function<bool(const std::uint8_t* item)>& each);

    KeyShape shape_;
    std::size_t item_size_;
    std::size_t budget_;
    std::size_t capacity_;  // items held in memory at most
    ScratchSpace& scratch_;
    std::vector<std::uint8_t> arena_;
    std::vector<Ref> refs_;
    std::vector<Run> runs_;
    std::uint64_t scratch_size_ = 0;
    std::string error_;
};

}  // namespace keyrake::reindex
