#include "formats/nsx/nsx_page.hpp"

#include <algorithm>

namespace keyrake::nsx {

std::string_view coding_name(Coding coding) {
    switch (coding) {
        case Coding::duplicate: return "duplicate";
        case Coding::raw: return "raw";
        case Coding::rle: return "rle";
    }
    return "raw";
}

std::string_view leaf_fault_text(LeafFault fault) {
    switch (fault) {
        case LeafFault::record_width: return "the record number width is not 1 to 4 bytes";
        case LeafFault::past_free_area: return "runs past the free area";
        case LeafFault::size_too_small: return "its size byte is below the record width plus one";
        case LeafFault::dup_past_key: return "it shares more bytes than the key before holds";
        case LeafFault::rle_truncated: return "a run-length code runs off its bytes";
        case LeafFault::rle_zero: return "a run-length code repeats no byte";
        case LeafFault::rle_too_long: return "its bytes decode to more than the key size";
    }
    return "does not decode";
}

LeafReader::Next LeafReader::next() {
    const std::uint32_t width = page_.record_width();
    if (width == 0 || width > 4) return fault(LeafFault::record_width);
    const NsxPageBytes bytes = page_.bytes();
    const std::uint32_t end = std::min<std::uint32_t>(page_.free_area(), NSX_PAGE_SIZE);
    const std::uint32_t at = at_;
    if (at + width + 1 > end) return fault(LeafFault::past_free_area);
    std::uint32_t record = 0;
    for (std::uint32_t b = 0; b < width; ++b) record |= std::uint32_t{bytes[at + b]} << (8 * b);
    const std::uint8_t size = bytes[at + width];
    if (size < width + 1) return fault(LeafFault::size_too_small);
    if (at + size > end) return fault(LeafFault::past_free_area);
    const std::size_t key_size = key_.size();
    LeafKey key{.record = record, .size = size, .dup = 0, .coding = Coding::raw, .at = static_cast<std::uint16_t>(at)};
    if (size == width + 1) {
        // A whole copy of the key before.
        if (previous_ < key_size) return fault(LeafFault::dup_past_key);
        key.dup = static_cast<std::uint16_t>(key_size);
        key.coding = Coding::duplicate;
    } else {
        const std::uint8_t dup = bytes[at + width + 1];
        if (dup > previous_ || dup > key_size) return fault(LeafFault::dup_past_key);
        key.dup = dup;
        const std::uint32_t first = at + width + 2, stop = at + size;
        const std::size_t m = stop - first;
        if (dup + m == key_size) {
            std::copy(bytes.begin() + first, bytes.begin() + stop, key_.begin() + dup);
        } else {
            key.coding = Coding::rle;
            std::size_t out = dup;
            for (std::uint32_t i = first; i < stop;) {
                std::uint8_t c = bytes[i++];
                std::size_t n = 1;
                if (c == 0xFF) {
                    if (i >= stop) return fault(LeafFault::rle_truncated);
                    n = bytes[i++];
                    if (n == 0) return fault(LeafFault::rle_zero);
                    if (n > 1) {
                        if (i >= stop) return fault(LeafFault::rle_truncated);
                        c = bytes[i++];
                    }
                }
                if (n > key_size - out) return fault(LeafFault::rle_too_long);
                std::fill_n(key_.begin() + static_cast<std::ptrdiff_t>(out), n, c);
                out += n;
            }
            std::fill(key_.begin() + static_cast<std::ptrdiff_t>(out), key_.end(), fill_);
        }
    }
    previous_ = key_size;
    at_ = at + size;
    return Next{key, std::nullopt};
}

}  // namespace keyrake::nsx
