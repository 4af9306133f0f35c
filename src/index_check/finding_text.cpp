#include "index_check/finding_text.hpp"

#include "index_check/escaped_text.hpp"
#include "index_check/key_order.hpp"
#include "index_check/number_text.hpp"

namespace keyrake::check {
namespace {

std::string page_text(std::optional<std::uint32_t> page) { return std::string("page ") + hex_text(page.value_or(0)); }

std::string entry_text(const Finding& f) {
    return page_text(f.page) + ", entry " + decimal_text(f.entry.value_or(0));
}

std::string key_of(const Finding& f, KeyKind kind) { return std::string("key ") + key_text(f.key, kind); }

std::string record_text(std::optional<std::uint32_t> record) { return std::string("record ") + decimal_text(record.value_or(0)); }

std::string index_line(const Finding& f, const TextContext& c) {
    using K = FindingKind;
    switch (f.kind) {
        case K::page_unreadable:
            return page_text(f.page) + " lies wholly or partly past the end of the file";
        case K::key_count:
            if (f.count.value_or(0) < 0) return page_text(f.page) + " has a negative key count, " + signed_text(*f.count);
            return page_text(f.page) + " claims " + signed_text(f.count.value_or(0)) +
                   " keys, more than fit in a page with entries " + decimal_text(c.stride) + " bytes apart";
        case K::key_past_end:
            return entry_text(f) + ": the key runs past the end of the page";
        case K::child_on_path:
            return page_text(f.page) + " points to " + page_text(f.child) +
                   ", which is on its own path from the root: a loop";
        case K::page_shared:
            return page_text(f.page) + " points to " + page_text(f.child) + ", which another pointer reached first";
        case K::too_deep:
            return page_text(f.page) + " points to " + page_text(f.child) + ", more than 64 levels below the root";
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
            return page_text(f.page) + " is a leaf " + counted(f.depth.value_or(0), "level", "levels") +
                   " below the root, but the first leaf is " + decimal_text(f.expected.value_or(0));
        case K::record_zero:
            return entry_text(f) + ": " + key_of(f, c.kind) + " names record 0, which no table has";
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
            return entry_text(f) + ": " + record_text(f.record) + key + " is past the table's last record" +
                   (c.table_records ? std::string(", ") + decimal_text(*c.table_records) : std::string());
        case K::record_twice:
            return entry_text(f) + ": " + record_text(f.record) + key + " is named a second time";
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
        case K::key_mismatch:
            // Long keys travel through the record checks as hashes: the
            // entry's own key is then not at hand.
            if (f.key.empty()) {
                return entry_text(f) + ": " + record_text(f.record) + " gives the key " +
                       key_text(f.other_key, c.kind) + ", not the one this entry holds";
            }
            return entry_text(f) + ": " + key_of(f, c.kind) + " names " + record_text(f.record) +
                   ", whose key is " + key_text(f.other_key, c.kind);
        default:
            return {};
    }
}

std::string note_line(const Finding& f, const TextContext& c) {
    using K = FindingKind;
    switch (f.kind) {
        case K::unreached_pages:
            return std::string("note: ") + counted(static_cast<std::uint64_t>(f.count.value_or(0)), "page is", "pages are") +
                   " reached by no pointer (free pages, or pages below damage)";
        case K::total_pages:
            return std::string("note: the header counts ") + counted(f.header.value_or(0), "page", "pages") +
                   ", the file holds " + decimal_text(f.file.value_or(0));
        case K::expression_not_evaluated:
            return std::string("note: the key expression \"") + printable_text({reinterpret_cast<const std::uint8_t*>(f.expression.data()), f.expression.size()}) +
                   "\" is not evaluated (" + f.reason + "): keys are not compared with the records";
        case K::entry_size:
            return std::string("note: entries lie ") + decimal_text(f.header.value_or(0)) + " bytes apart where the key asks for " +
                   decimal_text(f.expected.value_or(0)) + ": keys are compared over the " +
                   counted(c.key_length, "byte", "bytes") + " that fit";
        case K::max_keys:
            return std::string("note: the header allows ") + counted(f.header.value_or(0), "key", "keys") +
                   " a page, where " + decimal_text(f.expected.value_or(0)) + " fit";
        default:
            return {};
    }
}

}  // namespace

std::string key_text(std::span<const std::uint8_t> key, KeyKind kind) {
    if (kind == KeyKind::numeric && key.size() == NUMERIC_KEY_SIZE) return number_key_text(numeric_key(key));
    std::size_t n = key.size();
    while (n > 0 && key[n - 1] == ' ') --n;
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
