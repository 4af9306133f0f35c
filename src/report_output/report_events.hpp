// What a run finds, told as it finds it: the walk and the run call these in
// the order of the report, and know nothing of how it is shown. The text
// report prints them; the recorded report keeps them as plain data.
#pragma once

#include <cstdint>
#include <string_view>
#include <variant>

#include "index_format/index_file.hpp"
#include "index_format/index_header.hpp"
#include "index_format/node_page.hpp"

namespace keyrake {

// Why a walk stopped short, each with what it names.
struct PageUnreadable {};  // the page lies wholly or partly past the end
struct TooManyKeys {
    std::uint32_t key_count;  // above MAX_KEYS_IN_PAGE
};
struct KeyPastEnd {
    std::uint32_t entry;  // the entry whose shown bytes reach past byte 511
};
struct RightPagePastEnd {};
struct ChildOnPath {
    std::uint32_t child;  // a page already on the path from the root: a loop
};
struct TooDeep {
    std::uint32_t child;  // the child that would lie below the deepest level
    unsigned levels;      // the deepest level a walk goes to
};
struct TooManyVisits {};  // one visit more than the file stores pages
struct NoMemory {};       // no buffer for the page

using StopReason = std::variant<PageUnreadable, TooManyKeys, KeyPastEnd, RightPagePastEnd,
                                ChildOnPath, TooDeep, TooManyVisits, NoMemory>;

struct WalkStop {
    std::uint32_t page;  // the page where the walk stopped
    StopReason reason;
};

class ReportEvents {
public:
    virtual ~ReportEvents() = default;
    // Not exactly one argument.
    virtual void usage() = 0;
    // The header page of `path` could not be read, for the reason given.
    virtual void header_unreadable(std::string_view path, OpenFailure why) = 0;
    virtual void header(const IndexHeader& header) = 0;
    // A node page, before its entries; the root is at depth 0.
    virtual void page_head(std::uint32_t page_number, unsigned depth, std::uint32_t key_count) = 0;
    virtual void entry(const KeyEntry& entry) = 0;
    // The pointer after the page's listed entries; the page is complete.
    virtual void right_page(std::uint32_t right_page) = 0;
    // True when the report takes the entries and right page of a page with
    // no damage in them as one event, sound_entries, rather than through
    // entry() and right_page() one by one.
    virtual bool takes_sound_entries() const { return false; }
    // All of such a page's entries, then its right page. Any report may be
    // told them (a tee tells both of its reports); one that does not take
    // them has them passed on one by one.
    virtual void sound_entries(const SoundEntries& entries) {
        for (std::uint32_t i = 0; i < entries.count(); ++i) entry(entries.entry(i));
        right_page(entries.right_page());
    }
    virtual void walk_stopped(const WalkStop& stop) = 0;
    // The whole tree has been walked.
    virtual void complete() = 0;
    // True once the report can no longer be delivered: the walk then stops,
    // since no one will see what it finds.
    virtual bool failed() const { return false; }
};

}  // namespace keyrake
