#include "formats/nsx/nsx_page.hpp"

#include <algorithm>
#include <cstring>

namespace keyrake::nsx {
namespace {

// Copies `n` bytes with no call for the short tails most keys have: whole
// words, the last overlapping the one before; nothing outside the n bytes
// of either side is touched.
void copy_bytes(std::uint8_t* to, const std::uint8_t* from, std::size_t n) {
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 < n; i += 8) std::memcpy(to + i, from + i, 8);
        std::memcpy(to + n - 8, from + n - 8, 8);
    } else if (n >= 4) {
        std::memcpy(to, from, 4);
        std::memcpy(to + n - 4, from + n - 4, 4);
    } else if (n >= 2) {
        std::memcpy(to, from, 2);
        std::memcpy(to + n - 2, from + n - 2, 2);
    } else if (n == 1) {
        *to = *from;
    }
}

}  // namespace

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

std::uint32_t LeafReader::record_at(std::uint32_t at) const {
    if (at + 4 <= NSX_PAGE_SIZE) {
        // Four bytes at once, those past the width masked off.
        const std::uint32_t all = get_u32le(bytes_.data() + at);
        return width_ == 4 ? all : all & ((std::uint32_t{1} << (8 * width_)) - 1);
    }
    std::uint32_t record = 0;
    for (std::uint32_t b = 0; b < width_; ++b) record |= std::uint32_t{bytes_[at + b]} << (8 * b);
    return record;
}

std::optional<LeafFault> LeafReader::expand_runs(std::uint32_t first, std::uint32_t stop, std::size_t out) {
    const std::size_t key_size = key_.size();
    for (std::uint32_t i = first; i < stop;) {
        std::uint8_t c = bytes_[i++];
        std::size_t n = 1;
        if (c == 0xFF) {
            if (i >= stop) return LeafFault::rle_truncated;
            n = bytes_[i++];
            if (n == 0) return LeafFault::rle_zero;
            if (n > 1) {
                if (i >= stop) return LeafFault::rle_truncated;
                c = bytes_[i++];
            }
        }
        if (n > key_size - out) return LeafFault::rle_too_long;
        std::fill_n(key_.begin() + static_cast<std::ptrdiff_t>(out), n, c);
        out += n;
    }
    std::fill(key_.begin() + static_cast<std::ptrdiff_t>(out), key_.end(), fill_);
    return std::nullopt;
}

LeafReader::Next LeafReader::next() {
    if (width_ == 0 || width_ > 4) return fault(LeafFault::record_width);
    const std::uint32_t at = at_;
    if (at + width_ + 1 > end_) return fault(LeafFault::past_free_area);
    const std::uint32_t record = record_at(at);
    const std::uint8_t size = bytes_[at + width_];
    if (size < width_ + 1) return fault(LeafFault::size_too_small);
    if (at + size > end_) return fault(LeafFault::past_free_area);
    const std::size_t key_size = key_.size();
    LeafKey key{.record = record, .size = size, .dup = 0, .coding = Coding::raw, .at = static_cast<std::uint16_t>(at)};
    if (size == width_ + 1) {
        // A whole copy of the key before.
        if (previous_ < key_size) return fault(LeafFault::dup_past_key);
        key.dup = static_cast<std::uint16_t>(key_size);
        key.coding = Coding::duplicate;
    } else {
        const std::uint8_t dup = bytes_[at + width_ + 1];
        if (dup > previous_ || dup > key_size) return fault(LeafFault::dup_past_key);
        key.dup = dup;
        const std::uint32_t first = at + width_ + 2, stop = at + size;
        const std::size_t m = stop - first;
        if (dup + m == key_size) {
            copy_bytes(key_.data() + dup, bytes_.data() + first, m);
        } else {
            key.coding = Coding::rle;
            if (const auto f = expand_runs(first, stop, dup)) return fault(*f);
        }
    }
    previous_ = key_size;
    at_ = at + size;
    return Next{key, std::nullopt};
}

}  // namespace keyrake::nsx
