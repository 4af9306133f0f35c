#include "page_walk/page_walk.hpp"

namespace keyrake {

std::optional<StopReason> NdxPages::tell(PageBytes bytes, std::uint32_t page_number, unsigned depth,
                                         Children& children) {
    const NodePage page(bytes, stride_, kind_);
    report_.page_head(page_number, depth, page.key_count());
    const std::uint32_t count = page.listed_count();
    if (count > MAX_KEYS_IN_PAGE) return TooManyKeys{count};
    std::uint32_t any = 0;  // every pointer or-ed together: a leaf has none
    if (const auto sound = report_.takes_sound_entries() ? page.sound_entries() : std::nullopt) {
        for (std::uint32_t i = 0; i < count; ++i) any |= children.pages[i] = sound->left_page(i);
        any |= children.pages[count] = sound->right_page();
        report_.sound_entries(*sound);
    } else {
        // Each entry on its own, up to any that does not fit.
        for (std::uint32_t i = 0; i < count; ++i) {
            const auto entry = page.entry(i);
            if (!entry) return KeyPastEnd{i};
            any |= children.pages[i] = entry->left_page;
            report_.entry(*entry);
        }
        const auto right = page.child_pointer(count);
        if (!right) return RightPagePastEnd{};
        any |= children.pages[count] = *right;
        report_.right_page(*right);
    }
    // A negative count lists no entries and has no children at all, not
    // even the pointer at byte 4 that its right-page line shows.
    children.count = page.count_is_negative() || any == 0 ? 0 : count + 1;
    return std::nullopt;
}

}  // namespace keyrake
