#include "index_check/key_sequence.hpp"

#include <algorithm>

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
    const auto differ = std::mismatch(key.begin(), key.end(), last.begin(), last.end());
    // A finding's keys are copied only for a key that makes one: nearly
    // every key follows the one before it.
    const auto finding = [&](FindingKind kind) {
        Finding f;
        f.kind = kind;
        f.page = page;
        f.entry = entry;
        f.key.assign(key.begin(), key.end());
        f.other_key = last_key_;
        return f;
    };
    const FindingKind out_of_order = last_page_ == page ? FindingKind::key_order : FindingKind::key_range;
    if (differ.first == key.end()) {
        if (unique_) {
            Finding f = finding(FindingKind::duplicate_key);
            f.other_key.clear();
            findings_.found(f);
        } else if (check_order_ && record < last_record_) {
            findings_.found(finding(FindingKind::key_order));
        }
        return;
    }
    if (!check_order_) return;
    const std::uint8_t now = *differ.first, before = *differ.second;
    before_[before][now / 64] |= std::uint64_t{1} << (now % 64);
    if (now > before) return;
    if (byte_order_ || !collation_may_order(before, now)) {
        findings_.found(finding(out_of_order));
        return;
    }
    ++held_count_;
    if (held_.size() < MOST_HELD) held_.push_back(finding(out_of_order));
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
