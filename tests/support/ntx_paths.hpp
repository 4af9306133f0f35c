// keyrake's .ntx dump made two ways: as the tool makes it (a page with all
// of its items inside it printed in one loop) and with every page told
// slot table, item and right-most child one by one, through the calls a
// damaged page takes. Both must give the same bytes in the same writes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/ntx/ntx_dump.hpp"
#include "formats/ntx/ntx_report.hpp"
#include "path_outcome.hpp"

namespace keyrake::testing {

// Every event passed on as it comes; a sound page as one event only when
// `whole_pages` (and the report takes it), else item by item. Counts the
// pages passed on whole, so that a test sees the loop it compares was run.
template <typename Report>
class NtxPassOn {
public:
    NtxPassOn(Report& to, bool whole_pages) : to_(to), whole_pages_(whole_pages) {}

    void header_unreadable(std::string_view path, OpenFailure why) { to_.header_unreadable(path, why); }
    void not_this_format(std::string_view path, std::string_view why, const FormatModule* like) {
        to_.not_this_format(path, why, like);
    }
    void header(const ntx::NtxHeader& h) { to_.header(h); }
    void page_head(std::uint32_t page, unsigned depth, std::uint16_t count) { to_.page_head(page, depth, count); }
    void slot_table(const ntx::NtxPage& page) { to_.slot_table(page); }
    void item(const ntx::NtxItem& item, std::uint16_t decimals) { to_.item(item, decimals); }
    void right_child(std::uint32_t child) { to_.right_child(child); }
    bool takes_sound_items() const { return whole_pages_ && to_.takes_sound_items(); }
    void sound_items(const ntx::NtxSoundItems& items, std::uint16_t decimals) {
        ++whole_pages_told;
        to_.sound_items(items, decimals);
    }
    void walk_stopped(const ntx::NtxStop& stop) { to_.walk_stopped(stop); }
    void complete() { to_.complete(); }
    bool failed() const { return to_.failed(); }

    std::size_t whole_pages_told = 0;

private:
    Report& to_;
    bool whole_pages_;
};

// The dump of `index` as keyrake's run makes it: the report delivered, and
// a report that could not be written is no success. The sink fails write
// `fail_at` (SIZE_MAX: none), keeping `kept_of_failed` bytes of it.
PathOutcome dump_ntx_path(const Bytes& index, Delivery delivery, bool whole_pages,
                             std::size_t fail_at = SIZE_MAX, std::size_t kept_of_failed = 0);

}  // namespace keyrake::testing
