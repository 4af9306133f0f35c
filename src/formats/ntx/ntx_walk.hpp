// How the one tree walk reads and tells an .ntx page: its head, its slot
// table, each item in key order with its child, record and key, then the
// right-most child. A page whose items do not fit stops the walk where they
// stop fitting; a child that is not a page stops it after the page is told.
// A page with all of its items inside it goes to a report that takes it so
// as one event; the report's text is the same either way.
#pragma once

#include <cstdint>
#include <optional>

#include "formats/ntx/ntx_header.hpp"
#include "formats/ntx/ntx_page.hpp"
#include "formats/ntx/ntx_report.hpp"
#include "page_walk/tree_walk.hpp"

namespace keyrake::ntx {

// A page of the smallest items (a key of one byte) holds this many slots
// at most; header_fault refuses any header whose slots would not fit.
inline constexpr std::uint32_t MOST_SLOTS = (NTX_PAGE_SIZE - 2) / (2 + 9);

template <typename Report>
class NtxPages {
public:
    using Stop = NtxStop;
    static constexpr std::size_t page_size = NTX_PAGE_SIZE;
    static constexpr std::uint32_t most_children = MOST_SLOTS;
    using Children = TreeChildren<most_children>;

    NtxPages(const NtxHeader& header, Report& report) : header_(header), report_(report) {}

    std::uint64_t offset(std::uint32_t page) const { return page; }
    std::uint64_t visits_allowed(std::uint64_t stored_blocks) const {
        return stored_blocks / (NTX_PAGE_SIZE / PAGE_SIZE);
    }
    bool failed() const { return report_.failed(); }

    std::optional<NtxStopReason> tell(NtxPageBytes bytes, std::uint32_t page, unsigned depth, Children& children) {
        const NtxPage node(bytes, header_);
        const std::uint32_t count = node.key_count();
        report_.page_head(page, depth, node.key_count());
        if (count > header_.max_items) return TooManyItems{count, header_.max_items};
        std::uint32_t any = 0;  // every pointer or-ed together: a leaf has none
        if (const auto sound = report_.takes_sound_items() ? node.sound_items() : std::nullopt) {
            report_.sound_items(*sound, header_.key_decimals);
            for (std::uint32_t j = 0; j <= count; ++j) any |= children.pages[j] = sound->child(j);
        } else {
            // Each item on its own, up to any that does not fit.
            report_.slot_table(node);
            for (std::uint32_t i = 0; i < count; ++i) {
                const auto item = node.item(i);
                if (!item) return ItemPastEnd{i};
                any |= children.pages[i] = item->child;
                report_.item(*item, header_.key_decimals);
            }
            const auto right = node.child(count);
            if (!right) return ItemPastEnd{count};
            any |= children.pages[count] = *right;
            report_.right_child(*right);
        }
        // Only a pointer off the boundary leaves low bits in them all.
        if (any % NTX_PAGE_SIZE != 0) {
            for (std::uint32_t j = 0; j <= count; ++j) {
                if (children.pages[j] % NTX_PAGE_SIZE != 0) return ChildNotAPage{children.pages[j]};
            }
        }
        children.count = any == 0 ? 0 : count + 1;
        return std::nullopt;
    }

private:
    const NtxHeader& header_;
    Report& report_;
};

}  // namespace keyrake::ntx
