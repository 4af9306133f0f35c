#include "index_check/header_notes.hpp"

#include <algorithm>

#include "index_check/key_order.hpp"
#include "index_format/node_page.hpp"

namespace keyrake::check {
void note_header(const IndexHeader& header, std::uint64_t file_pages, FindingSink& findings) {
    if (key_length_is_damaged(header)) {
        findings.found(header_note(FindingKind::key_length, header.key_length, key_room(header)));
    }
    if (header.total_pages != file_pages) {
        Finding f;
        f.kind = FindingKind::total_pages;
        f.header = header.total_pages;
        f.file = file_pages;
        findings.found(f);
    }
    // Writers lay entries out at the key length plus 8, rounded up to 4
    // bytes; closer entries cut the key short and the check compares less
    // of it.
    const std::uint64_t key = header.numeric_keys() ? NUMERIC_KEY_SIZE : header.key_length;
    const std::uint64_t stride = header.entry_stride();
    if (stride < key + 8) {
        findings.found(header_note(FindingKind::entry_size, stride, (key + 8 + 3) / 4 * 4));
    }
    // The keys a page holds, with the count before them and a pointer after.
    if (stride > 0) {
        const std::uint64_t fit = std::min<std::uint64_t>((PAGE_SIZE - 8) / stride, MAX_KEYS_IN_PAGE);
        if (header.max_keys != fit) findings.found(header_note(FindingKind::max_keys, header.max_keys, fit));
    }
}

}  // namespace keyrake::check
