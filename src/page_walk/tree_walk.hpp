// The one walk over an index's B-tree, whatever its format: every node
// page, depth first, each told in full before the pages below it, children
// in pointer order. The format's layout tells each page to its report and
// names the page's children; the walk owns everything that keeps a damaged
// file from running it without end:
//
//  - pages are read into one buffer per level, at most MAX_DEPTH levels;
//  - a child already on the path from the root is a loop, and stops it;
//  - it visits no more pages than the file stores, so its time and output
//    stay linear in the file's size;
//  - it keeps its own stack: no recursion.
//
// A layout is a class with
//   using Stop = ...;                       // {page, reason}, reason a variant that holds
//                                           // PageUnreadable, ChildOnPath, TooDeep,
//                                           // TooManyVisits and NoMemory
//   static constexpr std::size_t page_size;          // a multiple of 512
//   static constexpr std::uint32_t most_children;    // the most child pointers a page names
//   std::uint64_t offset(std::uint32_t page) const;  // where page `page` starts
//   std::uint64_t visits_allowed(std::uint64_t stored_blocks) const;
//   bool failed() const;                             // the report can no longer be delivered
//   std::optional<decltype(Stop::reason)> tell(std::span<const std::uint8_t, page_size>,
//                                              std::uint32_t page, unsigned depth,
//                                              TreeChildren<most_children>&);
// `tell` reports the page, and either says why it cannot go on or leaves
// in the list the pointers to follow (none for a leaf; a zero pointer is
// skipped).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "index_format/index_file.hpp"
#include "page_walk/page_buffers.hpp"
#include "page_walk/walk_outcome.hpp"

namespace keyrake {

template <std::uint32_t Most>
struct TreeChildren {
    std::array<std::uint32_t, Most> pages;
    std::uint32_t count = 0;  // pointers to follow, from pages[0]
};

// Reads a page of `into.size()` bytes at `offset`, 512 bytes at a time.
template <std::size_t Size>
bool read_tree_page(IndexFile& file, std::uint64_t offset, std::span<std::uint8_t, Size> into) {
    static_assert(Size % PAGE_SIZE == 0, "pages are whole 512-byte blocks");
    for (std::size_t at = 0; at < Size; at += PAGE_SIZE) {
        if (!file.read_block(offset + at, std::span<std::uint8_t, PAGE_SIZE>(into.data() + at, PAGE_SIZE))) {
            return false;
        }
    }
    return true;
}

template <typename Layout>
class TreeWalk {
public:
    using Stop = typename Layout::Stop;
    using Outcome = TreeOutcome<Stop>;
    static constexpr std::size_t SIZE = Layout::page_size;

    TreeWalk(IndexFile& file, Layout& layout, PageAllocator allocate = allocate_page_buffer<SIZE>)
        : file_(file),
          layout_(layout),
          visits_allowed_(layout.visits_allowed(file.stored_pages())),
          buffers_(allocate) {}

    // Walks the tree under `root`. The stop, if any, is the caller's to report.
    Outcome walk(std::uint32_t root) {
        if (Outcome entered = enter(root, 0); !entered.complete()) return entered;
        unsigned depth = 0;
        for (;;) {
            Level& level = levels_[depth];
            if (level.next == level.children.count) {
                if (depth == 0) return {};
                --depth;
                continue;
            }
            const std::uint32_t child = level.children.pages[level.next++];
            if (child == 0) continue;
            if (on_path(child, depth)) return stopped(level.page, ChildOnPath{child});
            if (depth + 1 >= MAX_DEPTH) return stopped(level.page, TooDeep{child, MAX_DEPTH});
            if (Outcome below = enter(child, depth + 1); !below.complete()) return below;
            ++depth;
        }
    }

private:
    struct Level {
        std::uint32_t page = 0;
        std::uint32_t next = 0;  // the next of the children to follow
        TreeChildren<Layout::most_children> children;
    };

    template <typename Reason>
    static Outcome stopped(std::uint32_t page, Reason reason) {
        return Outcome{Stop{page, reason}};
    }

    // Reads and tells page `page` at level `depth`.
    Outcome enter(std::uint32_t page, unsigned depth) {
        const auto buffer = buffers_.at(depth);
        if (!buffer) return stopped(page, NoMemory{});
        if (!read_tree_page<SIZE>(file_, layout_.offset(page), *buffer)) return stopped(page, PageUnreadable{});
        // Every page of a sound index is visited once, so more visits than
        // the file stores pages means pages shared between subtrees.
        if (++visits_ > visits_allowed_) return stopped(page, TooManyVisits{});
        Level& level = levels_[depth];
        level.page = page;
        level.next = 0;
        level.children.count = 0;
        if (auto damage = layout_.tell(std::span<const std::uint8_t, SIZE>(*buffer), page, depth, level.children)) {
            return Outcome{Stop{page, *damage}};
        }
        if (layout_.failed()) return {std::nullopt, true};
        return {};
    }

    bool on_path(std::uint32_t page, unsigned depth) const {
        for (unsigned d = 0; d <= depth; ++d) {
            if (levels_[d].page == page) return true;
        }
        return false;
    }

    IndexFile& file_;
    Layout& layout_;
    std::uint64_t visits_allowed_;
    std::uint64_t visits_ = 0;
    PageBuffers<SIZE> buffers_;
    std::array<Level, MAX_DEPTH> levels_{};
};

}  // namespace keyrake
