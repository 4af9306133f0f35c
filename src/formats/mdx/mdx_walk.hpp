// How the one tree walk reads and tells an .mdx tag's block: its head,
// then each item, a branch's with its child page, a leaf's with its record,
// then a branch's last child. A block is a leaf when the word after its
// last item is 0. Items that do not fit stop the walk where they stop
// fitting; a child that is no block stops it after the block is told.
#pragma once

#include <cstdint>
#include <optional>

#include "formats/mdx/mdx_block.hpp"
#include "formats/mdx/mdx_header.hpp"
#include "formats/mdx/mdx_report.hpp"
#include "page_walk/tree_walk.hpp"

namespace keyrake::mdx {

// Whether `page` is one a block of `block_pages` pages can start at.
inline bool starts_a_block(std::uint32_t page, std::uint32_t block_pages) {
    return page >= FIRST_BLOCK_PAGE && (page - FIRST_BLOCK_PAGE) % block_pages == 0;
}

// The most children a block of `size` bytes names: items of at least 8 bytes, and the tail.
constexpr std::uint32_t most_children(std::size_t size) { return static_cast<std::uint32_t>((size - 8) / 8 + 1); }

template <std::size_t Size, typename Report>
class MdxBlocks {
public:
    using Stop = MdxStop;
    static constexpr std::size_t page_size = Size;
    static constexpr std::uint32_t most_children = mdx::most_children(Size);
    using Children = TreeChildren<most_children>;

    MdxBlocks(const TagHeader& tag, std::uint32_t block_pages, Report& report)
        : tag_(tag), block_pages_(block_pages), report_(report) {}

    std::uint64_t offset(std::uint32_t page) const { return std::uint64_t{page} * MDX_PAGE; }
    std::uint64_t visits_allowed(std::uint64_t stored_pages) const { return stored_pages / block_pages_; }
    bool failed() const { return report_.failed(); }

    std::optional<MdxStopReason> tell(std::span<const std::uint8_t, Size> bytes, std::uint32_t page, unsigned depth,
                                      Children& children) {
        // A report that draws the tree hears each block's level first; the text has no line for it.
        if constexpr (requires { report_.block_depth(page, depth); }) report_.block_depth(page, depth);
        // A report that takes whole items in one print (its text goes out
        // in blocks) is told through its *_in_blocks events: the same lines.
        if constexpr (requires { report_.takes_in_blocks(); }) {
            if (report_.takes_in_blocks()) return tell_block<true>(bytes, page, children);
        }
        return tell_block<false>(bytes, page, children);
    }

private:
    template <bool InBlocks>
    std::optional<MdxStopReason> tell_block(std::span<const std::uint8_t, Size> bytes, std::uint32_t page,
                                            Children& children) {
        const MdxBlock block(bytes, tag_.item_length, tag_.key_length);
        const std::uint32_t count = block.key_count();
        if constexpr (InBlocks) {
            report_.block_head_in_blocks(page, count, block.field4());
        } else {
            report_.block_head(page, count, block.field4());
        }
        if (count > tag_.max_keys) return TooManyKeys{count, tag_.max_keys};
        const auto tail = block.tail(count);
        if (!tail) return ItemPastEnd{count};
        const bool branch = *tail != 0;
        if constexpr (InBlocks) {
            // Every item in the block: all told in one loop.
            if (const auto items = block.sound_items(count)) {
                report_.sound_items_in_blocks(*items, branch, tag_.key_type);
                if (branch) {
                    for (std::uint32_t i = 0; i < count; ++i) children.pages[i] = items->item(i).pointer;
                }
                return tell_end<InBlocks>(branch, *tail, count, children);
            }
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            const auto item = block.item(i);
            if (!item) return ItemPastEnd{i};
            if (branch) {
                children.pages[i] = item->pointer;
                if constexpr (InBlocks) {
                    report_.branch_item_in_blocks(*item, tag_.key_type);
                } else {
                    report_.branch_item(*item, tag_.key_type);
                }
            } else if constexpr (InBlocks) {
                report_.leaf_item_in_blocks(*item, tag_.key_type);
            } else {
                report_.leaf_item(*item, tag_.key_type);
            }
        }
        return tell_end<InBlocks>(branch, *tail, count, children);
    }

    // After the items: a leaf's end, or a branch's last child and the check
    // of every child it names.
    template <bool InBlocks>
    std::optional<MdxStopReason> tell_end(bool branch, std::uint32_t tail, std::uint32_t count, Children& children) {
        if (!branch) {
            if constexpr (InBlocks) {
                report_.leaf_end_in_blocks();
            } else {
                report_.leaf_end();
            }
            children.count = 0;
            return std::nullopt;
        }
        children.pages[count] = tail;
        if constexpr (InBlocks) {
            report_.last_child_in_blocks(tail);
        } else {
            report_.last_child(tail);
        }
        for (std::uint32_t j = 0; j <= count; ++j) {
            const std::uint32_t child = children.pages[j];
            if (child != 0 && !starts_a_block(child, block_pages_)) return ChildNotABlock{child};
        }
        children.count = count + 1;
        return std::nullopt;
    }

    const TagHeader& tag_;
    std::uint32_t block_pages_;
    Report& report_;
};

// Calls `run.template operator()<Size>()` with the block size in bytes, for
// the sizes the tools read; false for any other.
template <typename Run>
bool with_block_size(std::uint32_t block_bytes, Run&& run) {
    switch (block_bytes) {
        case 512: run.template operator()<512>(); return true;
        case 1024: run.template operator()<1024>(); return true;
        case 2048: run.template operator()<2048>(); return true;
        default: return false;
    }
}

}  // namespace keyrake::mdx
