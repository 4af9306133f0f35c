#include "reindex/key_sorter.hpp"

#include <algorithm>
#include <cstring>
#include <queue>

#include "reindex/sort_item.hpp"

namespace keyrake::reindex {
namespace {

// A run is written and read in pieces of about this size.
constexpr std::size_t PIECE_SIZE = 1u << 20;
constexpr std::size_t LEAST_READ_BUFFER = 64u << 10;

// Eight bytes of the item from `from`, most significant first, zeros past its end.
std::uint64_t word_of(const std::uint8_t* item, std::size_t size, std::size_t from) {
    std::uint64_t word = 0;
    for (std::size_t i = from; i < from + 8; ++i) word = (word << 8) | (i < size ? item[i] : 0);
    return word;
}
constexpr std::size_t IN_REF = 16;

void put_word(std::uint64_t word, std::uint8_t* at, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) at[i] = static_cast<std::uint8_t>(word >> (56 - 8 * i));
}

}  // namespace

KeySorter::KeySorter(const KeyShape& shape, std::size_t budget, ScratchSpace& scratch, std::uint64_t expected)
    : shape_(shape), item_size_(item_size(shape)), budget_(budget), scratch_(scratch) {
    // Items of up to 16 bytes live in their Ref alone.
    capacity_ = std::max<std::size_t>(2, budget / ((item_size_ <= IN_REF ? 0 : item_size_) + sizeof(Ref)));
    capacity_ = std::min<std::size_t>(capacity_, UINT32_MAX);
    const std::size_t first = static_cast<std::size_t>(std::min<std::uint64_t>(expected, capacity_));
    if (item_size_ > IN_REF) arena_.reserve(first * item_size_);
    refs_.reserve(first);
}

bool KeySorter::add(const std::uint8_t* item) {
    if (refs_.size() == capacity_ && !spill()) return false;
    std::uint32_t at = 0;
    if (item_size_ > IN_REF) {
        at = static_cast<std::uint32_t>(refs_.size());
        arena_.insert(arena_.end(), item, item + item_size_);
    }
    refs_.push_back({word_of(item, item_size_, 0), word_of(item, item_size_, 8), at});
    return true;
}

const std::uint8_t* KeySorter::item_of(const Ref& ref, std::uint8_t* held) const {
    if (item_size_ > IN_REF) return arena_.data() + static_cast<std::size_t>(ref.at) * item_size_;
    put_word(ref.high, held, std::min<std::size_t>(8, item_size_));
    if (item_size_ > 8) put_word(ref.low, held + 8, item_size_ - 8);
    return held;
}

void KeySorter::sort_memory() {
    const std::uint8_t* arena = arena_.data();
    const std::size_t size = item_size_;
    std::sort(refs_.begin(), refs_.end(), [arena, size](const Ref& a, const Ref& b) {
        if (a.high != b.high) return a.high < b.high;
        if (a.low != b.low) return a.low < b.low;
        if (size <= IN_REF) return false;
        return std::memcmp(arena + a.at * size + IN_REF, arena + b.at * size + IN_REF, size - IN_REF) < 0;
    });
}

bool KeySorter::spill() {
    if (runs_.empty()) {
        error_ = scratch_.open();
        if (!error_.empty()) return false;
    }
    sort_memory();
    std::vector<std::uint8_t> piece;
    piece.reserve(std::max(PIECE_SIZE, item_size_));
    const Run run{scratch_size_, refs_.size()};
    std::uint8_t held[IN_REF];
    for (const Ref& ref : refs_) {
        const std::uint8_t* item = item_of(ref, held);
        piece.insert(piece.end(), item, item + item_size_);
        if (piece.size() + item_size_ > PIECE_SIZE) {
            if (!scratch_.append(piece)) return error_ = scratch_.failure(), false;
            scratch_size_ += piece.size();
            piece.clear();
        }
    }
    if (!piece.empty()) {
        if (!scratch_.append(piece)) return error_ = scratch_.failure(), false;
        scratch_size_ += piece.size();
    }
    runs_.push_back(run);
    arena_.clear();
    refs_.clear();
    return true;
}

bool KeySorter::drain(const std::function<bool(const std::uint8_t* item)>& each) {
    if (runs_.empty()) {
        sort_memory();
        std::uint8_t held[IN_REF];
        for (const Ref& ref : refs_) {
            if (!each(item_of(ref, held))) return false;
        }
        return true;
    }
    if (!refs_.empty() && !spill()) return false;
    // The memory of the last run goes to the read buffers.
    std::vector<std::uint8_t>().swap(arena_);
    std::vector<Ref>().swap(refs_);
    return merge(each);
}

bool KeySorter::merge(const std::function<bool(const std::uint8_t* item)>& each) {
    struct Cursor {
        std::vector<std::uint8_t> buffer;
        std::size_t at = 0, held = 0;  // bytes: the next item, the end of those read
        std::uint64_t next_offset = 0, left = 0;  // the run's bytes not yet read
    };
    const std::size_t share = std::max(LEAST_READ_BUFFER, budget_ / runs_.size());
    const std::size_t buffer_items = std::max<std::size_t>(1, share / item_size_);
    std::vector<Cursor> cursors(runs_.size());
    auto refill = [&](Cursor& cursor) {
        const std::size_t wanted = static_cast<std::size_t>(
            std::min<std::uint64_t>(cursor.left, buffer_items * item_size_));
        cursor.buffer.resize(wanted);
        std::optional<std::size_t> got = scratch_.read(cursor.next_offset, cursor.buffer);
        if (!got || *got != wanted) {
            error_ = got ? "a sorted run was cut short" : scratch_.failure();
            return false;
        }
        cursor.at = 0;
        cursor.held = wanted;
        cursor.next_offset += wanted;
        cursor.left -= wanted;
        return true;
    };
    const std::size_t size = item_size_;
    auto later = [&cursors, size](std::size_t a, std::size_t b) {
        return std::memcmp(&cursors[a].buffer[cursors[a].at], &cursors[b].buffer[cursors[b].at], size) > 0;
    };
    std::priority_queue<std::size_t, std::vector<std::size_t>, decltype(later)> heap(later);
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        cursors[i].next_offset = runs_[i].offset;
        cursors[i].left = runs_[i].items * item_size_;
        if (cursors[i].left == 0) continue;
        if (!refill(cursors[i])) return false;
        heap.push(i);
    }
    while (!heap.empty()) {
        const std::size_t i = heap.top();
        heap.pop();
        Cursor& cursor = cursors[i];
        if (!each(&cursor.buffer[cursor.at])) return false;
        cursor.at += item_size_;
        if (cursor.at == cursor.held) {
            if (cursor.left == 0) continue;
            if (!refill(cursor)) return false;
        }
        heap.push(i);
    }
    return true;
}

}  // namespace keyrake::reindex
