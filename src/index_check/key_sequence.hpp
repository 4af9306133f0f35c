// Keys in key order, each against the one before it, for a tree whose
// branch keys are real keys (KeyRule::sequence): a key below the one before
// it on the same page is key_order, on another page key_range. Equal keys
// lie in the order of their records; a unique index holds each once.
//
// A key below the one before it is damage, unless the first bytes where the
// two differ are ones a national collation orders otherwise than their
// codes: a byte outside printable ASCII letters and digits, or two letters
// in order but for their case (or the same letter). Such keys are held back
// to the end: when the first differing bytes of every pair of neighbours
// agree on one order of the byte values (no byte is put both before and
// after another), the index follows another collation, consistently, and
// that is one note; otherwise each of them is damage too.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "index_check/finding.hpp"
#include "report_output/inline_hints.hpp"

namespace keyrake::check {

class KeySequence {
public:
    // With `check_order` false only a unique index's equal neighbours are
    // told (duplicate_key): equal keys are neighbours in either order.
    // `byte_order`: keys that no collation orders (numbers stored so that
    // byte order is their order): every key out of byte order is damage.
    KeySequence(bool unique, bool check_order, FindingSink& findings, bool byte_order = false)
        : unique_(unique), check_order_(check_order), byte_order_(byte_order), findings_(findings) {}

    // The next key in key order, entry `entry` of page `page`.
    void next(std::uint32_t page, std::uint32_t entry, std::span<const std::uint8_t> key, std::uint32_t record);
    // The last key seen, empty before the first.
    std::span<const std::uint8_t> last_key() const { return last_key_; }
    // Tells the keys held back, once every key has been seen.
    void settle();

private:
    void order(std::uint32_t page, std::uint32_t entry, std::span<const std::uint8_t> key, std::uint32_t record);
    // A key equal to the one before, and one below it: findings, out of line.
    KEYRAKE_OUT_OF_LINE void equal_keys(std::uint32_t page, std::uint32_t entry, std::span<const std::uint8_t> key);
    KEYRAKE_OUT_OF_LINE void below(std::uint32_t page, std::uint32_t entry, std::span<const std::uint8_t> key,
                                   std::uint8_t before, std::uint8_t now);
    Finding finding(FindingKind kind, std::uint32_t page, std::uint32_t entry,
                    std::span<const std::uint8_t> key) const;

    bool unique_;
    bool check_order_;
    bool byte_order_;
    FindingSink& findings_;
    std::vector<std::uint8_t> last_key_;
    std::uint32_t last_record_ = 0, last_page_ = 0;
    bool has_last_ = false;
    // Findings of keys out of byte order, held until the order is known,
    // and the order their neighbours put the byte values in.
    std::vector<Finding> held_;
    std::uint64_t held_count_ = 0;
    std::array<std::array<std::uint64_t, 4>, 256> before_{};  // before_[a] has bit b: a sorts before b
};

}  // namespace keyrake::check
