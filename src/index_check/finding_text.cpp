#include "index_check/finding_text.hpp"

#include "index_check/escaped_text.hpp"
#include "index_check/key_order.hpp"
#include "index_check/number_text.hpp"

namespace keyrake::check {
namespace {

// Pages are hexadecimal, as keyrake prints them; where a decimal stands in
// the same line, 0x marks them.
std::string page_text(std::optional<std::uint32_t> page) { return std::string("page ") + hex_text(page.value_or(0)); }
std::string marked_page(std::optional<std::uint32_t> page) {
    return std::string("page 0x") + hex_text(page.value_or(0));
}

std::string entry_text(std::optional<std::uint32_t> page, std::optional<std::uint32_t> entry) {
    return marked_page(page) + ", entry " + decimal_text(entry.value_or(0));
}
std::string entry_text(const Finding& f) { return entry_text(f.page, f.entry); }

std::string key_of(const Finding& f, KeyKind kind) { return std::string("key ") + key_text(f.key, kind); }

std::string record_text(std::optional<std::uint32_t> record) { return std::string("record ") + decimal_text(record.value_or(0)); }

std::string index_line(const Finding& f, const TextContext& c) {
    using K = FindingKind;
    switch (f.kind) {
        case K::key_length: {
            const std::string line = std::string("the index header's key length is ") + decimal_text(f.header.value_or(0));
            if (f.expected.value_or(0) == 0) {
                return line + ", and entries " + decimal_text(c.stride) + " bytes apart hold no key bytes either: "
                              "keys are not compared";
            }
            return line + ", which leaves no key bytes to compare: keys are compared over the " +
                   counted(f.expected.value_or(0), "byte", "bytes") + " the entries hold";
        }
        case K::page_unreadable:
            return page_text(f.page) + " lies wholly or partly past the end of the index file";
        case K::key_count:
            if (f.count.value_or(0) < 0) return marked_page(f.page) + " has a negative key count, " + signed_text(*f.count);
            return marked_page(f.page) + " claims " + signed_text(f.count.value_or(0)) +
                   " keys, more than fit in a page with entries " + decimal_text(c.stride) + " bytes apart";
        case K::key_past_end:
            return entry_text(f) + ": the key runs past the end of the page";
        case K::child_on_path:
            return page_text(f.page) + " points to " + page_text(f.child) +
                   ", which is on its own path from the root: a loop";
        case K::page_shared:
            return page_text(f.page) + " points to " + page_text(f.child) + ", which another pointer reached first";
        case K::too_deep:
            return marked_page(f.page) + " points to " + marked_page(f.child) + ", more than 64 levels below the root";
        case K::mixed_page:
            if (!f.child) return page_text(f.page) + " mixes entries that point to pages below with entries that do not";
            if (*f.child == 0) return page_text(f.page) + " points to pages below, but its right pointer is zero";
            return page_text(f.page) + " is a leaf, but its right pointer names " + page_text(f.child);
        case K::empty_page:
            return page_text(f.page) + " holds no keys and points to no page";
        case K::key_order:
            return entry_text(f) + ": " + key_of(f, c.kind) + " is lower than the key before it, " +
                   key_text(f.other_key, c.kind);
        case K::key_range: {
            const std::string bound = key_text(f.other_key, c.kind);
            const int side = f.key.size() == f.other_key.size() ? compare_keys(c.kind, f.key, f.other_key) : 0;
            if (side < 0) return entry_text(f) + ": " + key_of(f, c.kind) + " is below " + bound +
                                 ", the lowest key the pages above allow here";
            if (side > 0) return entry_text(f) + ": " + key_of(f, c.kind) + " is above " + bound +
                                 ", the highest key the pages above allow here";
            return entry_text(f) + ": " + key_of(f, c.kind) +
                   " equals the last key before its page, which a unique index may not hold twice";
        }
        case K::duplicate_key:
            return entry_text(f) + ": " + key_of(f, c.kind) + " is in this unique index a second time";
        case K::leaf_depth:
            return marked_page(f.page) + " is a leaf " + counted(f.depth.value_or(0), "level", "levels") +
                   " below the root, but the first leaf is " + decimal_text(f.expected.value_or(0));
        case K::record_zero:
            return entry_text(f) + ": " + key_of(f, c.kind) + " names record 0, which no table has";
        case K::slot_table:
            return page_text(f.page) + ": its slot table is not an order of the page's own item slots";
        case K::sibling_link:
            return page_text(f.page) + ": a sibling link names " +
                   (f.child.value_or(0) == 0xFFFFFFFF ? std::string("no page (-1)") : page_text(f.child)) +
                   ", where its neighbour at its level in the walk is " +
                   (f.expected.value_or(0) == 0xFFFFFFFF ? std::string("none (-1)") : page_text(f.expected));
        case K::branch_key:
            return entry_text(f) + ": " + key_of(f, c.kind) + " is not the last key and record of its child, " +
                   key_text(f.other_key, c.kind);
        case K::free_space:
            return page_text(f.page) + ": its free-space field says " + decimal_text(static_cast<std::uint32_t>(f.header.value_or(0))) +
                   " bytes, its entries leave " + decimal_text(f.expected.value_or(0));
        case K::entry_bits:
            return page_text(f.page) + ": the bit widths or masks of its entries do not make its entry size";
        case K::leaf_counts:
            return entry_text(f) + ": its duplicate and trailing counts fit no key of the tag's length";
        case K::key_overlap:
            return entry_text(f) + ": the packed key bytes reach into the entry table";
        case K::child_not_a_page:
            return page_text(f.page) + " points to " + hex_text(f.child.value_or(0)) +
                   ", which is not where a page starts";
        case K::free_page:
            return std::string("the header's free page, ") + hex_text(f.page.value_or(0)) +
                   ", is not a page of the file that the tree leaves free";
        case K::tag_threads:
            return std::string("tag ") + decimal_text(f.entry.value_or(0)) +
                   " of the tag table: its left, right or back thread does not fit the tree of tag names";
        case K::tag_blocks_shared:
            return counted(static_cast<std::uint64_t>(f.count.value_or(0)), "block", "blocks") + " of the tag's tree, the first " +
                   marked_page(f.page) + ", " + (f.count.value_or(0) == 1 ? "is" : "are") +
                   " also another tag's (its tree or its header)";
        case K::page_flags:
            return page_text(f.page) + ": its flags " + hex_text(static_cast<std::uint32_t>(f.header.value_or(0))) +
                   " do not say leaf or branch, and root on the tag's root alone";
        case K::record_width:
            return page_text(f.page) + ": its record numbers are " +
                   counted(f.header.value_or(0), "byte", "bytes") + " wide, not 1 to 4";
        case K::leaf_coding:
            return entry_text(f) + ": the key does not decode: " + f.reason;
        case K::free_area:
            return page_text(f.page) + ": its keys end at " + hex_text(f.expected.value_or(0)) +
                   ", its free area begins at " + hex_text(static_cast<std::uint32_t>(f.header.value_or(0)));
        case K::tag_header:
            return std::string("the tag list names a tag header at ") +
                   hex_text(static_cast<std::uint32_t>(f.header.value_or(0))) + ": " + f.reason;
        default:
            return {};
    }
}

std::string table_line(const Finding& f, const TextContext& c) {
    using K = FindingKind;
    const std::string key = f.key.empty() ? std::string() : std::string(" (") + key_of(f, c.kind) + ")";
    switch (f.kind) {
        case K::table_records:
            return std::string("the table's header counts ") + counted(f.header.value_or(0), "record", "records") +
                   "; its file holds " + decimal_text(f.file.value_or(0));
        case K::record_past_end:
            return entry_text(f) + ": the index names " + record_text(f.record) + key +
                   ", past the table's last record" +
                   (c.table_records ? std::string(", ") + decimal_text(*c.table_records) : std::string());
        case K::record_twice:
            return entry_text(f) + ": the index names " + record_text(f.record) + key + " a second time" +
                   (f.first_page ? std::string(", after ") + entry_text(f.first_page, f.first_entry)
                                 : std::string());
        case K::record_missing:
            if (f.through && f.record && *f.through != *f.record) {
                return std::string("records ") + decimal_text(*f.record) + " to " + decimal_text(*f.through) +
                       " are not in the index";
            }
            return record_text(f.record) + " is not in the index";
        case K::key_missing:
            if (f.other_key.empty()) return record_text(f.record) + " has a key the unique index does not hold";
            return record_text(f.record) + " has the key " + key_text(f.other_key, c.kind) +
                   ", which the unique index does not hold";
        case K::record_excluded:
            return entry_text(f) + ": " + record_text(f.record) + key +
                   " is one the FOR condition leaves out of the index";
        case K::key_mismatch:
            // Long keys travel through the record checks as hashes: the
            // entry's own key is then not at hand.
            if (f.key.empty()) {
                return entry_text(f) + ": " + record_text(f.record) + " gives the key " +
                       key_text(f.other_key, c.kind) + " in the table, not the one this index entry holds";
            }
            return entry_text(f) + ": " + key_of(f, c.kind) + " in the index names " + record_text(f.record) +
                   ", whose key in the table is " + key_text(f.other_key, c.kind);
        default:
            return {};
    }
}

// How much of each entry's key the entries hold, for the entry size note:
// a character key is compared over what fits, a number is read as its 8
// bytes whatever fits.
std::string entry_size_consequence(const TextContext& c) {
    if (c.kind == KeyKind::numeric) {
        const std::uint64_t fit = c.stride > 8 ? std::min<std::uint64_t>(c.stride - 8u, NUMERIC_KEY_SIZE) : 0;
        return std::string("only ") + decimal_text(fit) + " of each key's 8 bytes fit, and keys are read into the next entry";
    }
    return std::string("keys are compared over the ") + counted(c.key_length, "byte", "bytes") + " that fit";
}

std::string note_line(const Finding& f, const TextContext& c) {
    using K = FindingKind;
    switch (f.kind) {
        case K::unreached_pages:
            return std::string("note: ") + counted(static_cast<std::uint64_t>(f.count.value_or(0)), "page", "pages") +
                   " of the index " + (f.count.value_or(0) == 1 ? "is" : "are") +
                   " reached by no pointer (free pages, or pages below damage)";
        case K::total_pages:
            return std::string("note: the index header counts ") + counted(f.header.value_or(0), "page", "pages") +
                   ", the index file holds " + decimal_text(f.file.value_or(0));
        case K::expression_not_evaluated:
            return std::string("note: the index's key expression \"") + printable_text({reinterpret_cast<const std::uint8_t*>(f.expression.data()), f.expression.size()}) +
                   "\" is not evaluated (" + f.reason + "): keys are not compared with the table's records";
        case K::entry_size:
            return std::string("note: the index's entries lie ") + decimal_text(f.header.value_or(0)) +
                   " bytes apart where the key asks for " + decimal_text(f.expected.value_or(0)) + ": " +
                   entry_size_consequence(c);
        case K::max_keys:
            return std::string("note: the index header allows ") + counted(f.header.value_or(0), "key", "keys") +
                   " a page, where " + decimal_text(f.expected.value_or(0)) + " fit";
        case K::collation:
            return std::string("note: ") + counted(static_cast<std::uint64_t>(f.count.value_or(0)), "key follows", "keys follow") +
                   " a key above it in byte order, all in one consistent order: the index follows a national "
                   "collation, not byte order";
        case K::file_size:
            return std::string("note: the header gives the file size ") + decimal_text(f.header.value_or(0)) +
                   ", the file holds " + decimal_text(f.file.value_or(0)) + " bytes";
        case K::half_page:
            return std::string("note: the header's half page is ") + decimal_text(f.header.value_or(0)) +
                   ", half of the items a page holds is " + decimal_text(f.expected.value_or(0));
        case K::order_not_checked:
            return std::string("note: the header marks the index descending (") + decimal_text(f.header.value_or(0)) +
                   "); in which order such an .ntx keeps its keys is not known, so their order is not checked";
        case K::tag_threads_absent:
            return std::string("note: every thread of the tag table is 0: its ") +
                   counted(static_cast<std::uint64_t>(f.count.value_or(0)), "tag", "tags") +
                   " keep no tree of names (dBASE keeps one; some other writers do not)";
        default:
            return {};
    }
}

bool printable(std::span<const std::uint8_t> bytes) {
    for (const std::uint8_t b : bytes) {
        if (b < 0x20 || b >= 0x7f) return false;
    }
    return true;
}

}  // namespace

std::string key_text(std::span<const std::uint8_t> key, KeyKind kind) {
    if (kind == KeyKind::numeric && key.size() == NUMERIC_KEY_SIZE) {
        const double value = numeric_key(key);
        std::string text = number_key_text(value);
        // A number no writer would store is most likely text under a
        // header that says numbers: show its bytes too.
        if (!number_is_plain(value) && printable(key)) {
            text += std::string(" (the bytes \"") + printable_text(key) + "\")";
        }
        return text;
    }
    std::size_t n = key.size();
    while (n > 0 && key[n - 1] == ' ') --n;
    // Blanks would read as nothing between the quotes.
    if (n == 0) return key.empty() ? "(no bytes)" : "(blank)";
    std::string text = "\"";
    text += printable_text(key.first(n));
    text += '"';
    return text;
}

std::string finding_line(const Finding& f, const TextContext& c) {
    if (!is_damage(f.kind)) return note_line(f, c);
    std::string line = index_line(f, c);
    return line.empty() ? table_line(f, c) : line;
}

}  // namespace keyrake::check
