// What the check finds: one record per finding, told to a sink as it is
// found. The kinds and their fields are what `--json` prints, so scripts
// rely on their names: kinds may be added, never renamed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace keyrake::check {

enum class FindingKind {
    // Damage in the index alone.
    key_length,        // {header, expected}: a character key length of 0
    page_unreadable,   // {page}
    key_count,         // {page, count}
    key_past_end,      // {page, entry}
    child_on_path,     // {page, child}
    page_shared,       // {page, child}
    too_deep,          // {page, child}
    mixed_page,        // {page}
    empty_page,        // {page}
    key_order,         // {page, entry}
    key_range,         // {page, entry}
    duplicate_key,     // {page, entry}
    leaf_depth,        // {page, depth, expected}
    record_zero,       // {page, entry}
    // Damage against the table.
    table_records,     // {header, file}: the table's header counts records its file does not hold
    record_past_end,   // {page, entry, record}
    record_twice,      // {page, entry, record}
    record_missing,    // {record, through}
    key_missing,       // {record}
    key_mismatch,      // {page, entry, record}
    // Notes: not damage.
    unreached_pages,          // {count}
    total_pages,              // {header, file}
    expression_not_evaluated, // {expression, reason}
    // Header fields the walk does not depend on.
    entry_size,        // {header, expected}: entries closer than the key needs
    max_keys,          // {header, expected}: keys a page allows, against what fit
    // Kinds of the formats whose pages hold more than keys and pointers.
    slot_table,        // {page}: the slot table is not an order of the page's own slots
    child_not_a_page,  // {page, child}: a pointer that is not where a page starts
    free_page,         // {page}: the header's free page is no free page of the file
    record_excluded,   // {page, entry, record}: an entry for a record the FOR condition leaves out
    collation,         // {count} (note): keys out of byte order, in one consistent other order
    half_page,         // {header, expected} (note): the half page is not half the items a page holds
    order_not_checked, // {header} (note): the header marks the index descending, an order not known
    tag_threads,       // {entry}: a tag's left, right or back thread breaks the tree of tag names
    tag_threads_absent, // {count} (note): every thread of the tag table is 0: no tree of names is kept
    // Kinds of files of many tags whose leaves are compressed.
    page_flags,        // {page, header}: the page's flags are not leaf/branch, root on the root alone
    record_width,      // {page, header}: a record number width that is not 1 to 4 bytes
    leaf_coding,       // {page, entry, reason}: a leaf key that does not decode
    free_area,         // {page, header, expected}: a leaf's keys do not end where its free area begins
    tag_header,        // {header, reason}: a tag list entry that names no tag header
    file_size,         // {header, file} (note): the header's file size is not the file's
    // Kinds of the formats with compressed leaves and sibling links (FoxPro .cdx/.idx).
    sibling_link,      // {page, child, expected}: a node's left or right link is not its neighbour in the walk
    branch_key,        // {page, entry}: an interior entry is not its child's last key and record
    free_space,        // {page, header, expected}: a leaf's free-space field against its entries
    entry_bits,        // {page}: a leaf's bit widths do not make its entry size, or its masks not its widths
    leaf_counts,       // {page, entry}: duplicate and trailing counts no key of the length can have
    key_overlap,       // {page, entry}: the packed key bytes reach into the entry table
    tag_blocks_shared, // {page, count}: blocks of a tag's tree another tag's tree or header holds too
    // Not a kind: how many there are, for tables indexed by kind. A kind
    // added goes above it.
    kind_count
};

// A finding's fields; those a kind does not use stay empty. Integers are
// as the file holds them (pages and records unsigned 32-bit); `key` and
// `other_key` carry the key bytes a finding concerns, for the text form.
struct Finding {
    FindingKind kind{};
    std::optional<std::uint32_t> page;
    std::optional<std::uint32_t> entry;    // 0-based position on the page
    std::optional<std::uint32_t> record;   // as RECNO() counts, from 1
    std::optional<std::uint32_t> through;  // the last record of a run
    std::optional<std::uint32_t> child;    // a page pointer
    std::optional<std::int64_t> count;
    std::optional<std::uint32_t> depth;
    std::optional<std::uint32_t> expected;
    std::optional<std::uint64_t> header;
    std::optional<std::uint64_t> file;
    std::string expression;  // expression_not_evaluated only
    std::string reason;      // expression_not_evaluated only
    std::vector<std::uint8_t> key;        // the entry's key, where it has one
    std::vector<std::uint8_t> other_key;  // the key it was compared with
    // record_twice: the entry that names the record first, for the text form.
    std::optional<std::uint32_t> first_page;
    std::optional<std::uint32_t> first_entry;
    // The tag whose tree the finding concerns, in a file of many tags; empty
    // in a file of one index.
    std::string tag;
};

bool is_damage(FindingKind kind);

// A finding about one page, with nothing more to name.
inline Finding at_page(FindingKind kind, std::uint32_t page) {
    Finding f;
    f.kind = kind;
    f.page = page;
    return f;
}

// A header field's value beside the one it would hold in a file of the
// format's own writer.
inline Finding header_note(FindingKind kind, std::uint64_t header, std::uint64_t expected) {
    Finding f;
    f.kind = kind;
    f.header = header;
    f.expected = static_cast<std::uint32_t>(expected);
    return f;
}

class FindingSink {
public:
    virtual ~FindingSink() = default;
    virtual void found(const Finding& finding) = 0;
};

}  // namespace keyrake::check
