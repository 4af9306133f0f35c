#include "index_check/key_sequence.hpp"

#include <algorithm>
#include <bit>

#include "index_format/byte_order.hpp"

namespace keyrake::check {
namespace {

// Findings of keys out of byte order held at most; past that they are counted.
constexpr std::size_t MOST_HELD = 100000;

bool ascii_alphanumeric(std::uint8_t b) {
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

std::uint8_t upper(std::uint8_t b) { return b >= 'a' && b <= 'z' ? static_cast<std::uint8_t>(b - 32) : b; }

// Whether a collation could put `now` after `before`, where byte order puts
// it first: bytes past ASCII's letters and digits sort as each language
// would have them, and letters may sort regardless of case, a small letter
// before its capital.
bool collation_may_order(std::uint8_t before, std::uint8_t now) {
    if (!ascii_alphanumeric(before) || !ascii_alphanumeric(now)) return true;
    return upper(before) <= upper(now);
}

// Where two keys first differ, the length of the shorter when one begins
// the other: eight bytes a step, as neighbours share most of theirs.
std::size_t first_difference(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t at = 0;
    for (; at + 8 <= n; at += 8) {
        const std::uint64_t differ = get_u64le(a.data() + at) ^ get_u64le(b.data() + at);
        if (differ != 0) return at + static_cast<std::size_t>(std::countr_zero(differ)) / 8;
    }
    while (at < n && a[at] == b[at]) ++at;
    return at;
}

}  // namespace

void KeySequence::next(std::uint32_t page, std::uint32_t entry, std::span<const std::uint8_t> key,
                       std::uint32_t record) {
    if (has_last_) order(page, entry, key, record);
    last_key_.assign(key.begin(), key.end());
    last_record_ = record;
    last_page_ = page;
    has_last_ = true;
}

void KeySequence::order(std::uint32_t page, std::uint32_t entry, std::span<const std::uint8_t> key,
                        std::uint32_t record) {
    const std::span<const std::uint8_t> last(last_key_);
    const std::size_t differ = first_difference(key, last);
    if (differ == key.size()) {
        if (unique_ || (check_order_ && record < last_record_)) equal_keys(page, entry, key);
        return;
    }
    // A key that the one before begins sorts after it.
    if (!check_order_ || differ == last.size()) return;
    const std::uint8_t now = key[differ], before = last[differ];
    before_[before][now / 64] |= std::uint64_t{1} << (now % 64);
    if (now < before) below(page, entry, key, before, now);
}

// Nearly every key follows the one before it: a finding's keys are copied
// only for one that makes one, out of the way of the others.
Finding KeySequence::finding(FindingKind kind, std::uint32_t page, std::uint32_t entry,
                             std::span<const std::uint8_t> key) const {
    Finding f;
    f.kind = kind;
    f.page = page;
    f.entry = entry;
    f.key.assign(key.begin(), key.end());
    f.other_key = last_key_;
    return f;
}

void KeySequence::equal_keys(std::uint32_t page, std::uint32_t entry, std::span<const std::uint8_t> key) {
    if (unique_) {
        Finding f = finding(FindingKind::duplicate_key, page, entry, key);
        f.other_key.clear();
        findings_.found(f);
        return;
    }
    findings_.found(finding(FindingKind::key_order, page, entry, key));
}

void KeySequence::below(std::uint32_t page, std::uint32_t entry, std::span<const std::uint8_t> key,
                        std::uint8_t before, std::uint8_t now) {
    const FindingKind out_of_order = last_page_ == page ? FindingKind::key_order : FindingKind::key_range;
    if (byte_order_ || !collation_may_order(before, now)) {
        findings_.found(finding(out_of_order, page, entry, key));
        return;
    }
    ++held_count_;
    if (held_.size() < MOST_HELD) held_.push_back(finding(out_of_order, page, entry, key));
}

void KeySequence::settle() {
    if (held_count_ == 0) return;
    // The order the neighbours put the byte values in, closed under
    // transitivity: a byte before itself is a contradiction.
    auto order = before_;
    for (std::size_t k = 0; k < 256; ++k) {
        for (std::size_t a = 0; a < 256; ++a) {
            if ((order[a][k / 64] >> (k % 64)) & 1) {
                for (std::size_t w = 0; w < 4; ++w) order[a][w] |= order[k][w];
            }
        }
    }
    bool consistent = true;
    for (std::size_t a = 0; a < 256 && consistent; ++a) consistent = ((order[a][a / 64] >> (a % 64)) & 1) == 0;
    if (consistent) {
        Finding f;
        f.kind = FindingKind::collation;
        f.count = static_cast<std::int64_t>(held_count_);
        findings_.found(f);
        return;
    }
    for (const Finding& f : held_) findings_.found(f);
}

}  // namespace keyrake::check
