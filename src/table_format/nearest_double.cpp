#include "table_format/nearest_double.hpp"

#include <array>
#include <bit>
#include <cmath>

namespace keyrake::table {
namespace {

// An unsigned integer of fixed capacity, enough for the digits kept times
// the largest power of ten a double can need, with 64 bits to spare.
class BigNumber {
public:
    void multiply_add(std::uint32_t factor, std::uint32_t addend) {
        std::uint64_t carry = addend;
        for (std::size_t i = 0; i < size_; ++i) {
            std::uint64_t product = static_cast<std::uint64_t>(words_[i]) * factor + carry;
            words_[i] = static_cast<std::uint32_t>(product);
            carry = product >> 32;
        }
        if (carry != 0 && size_ < words_.size()) words_[size_++] = static_cast<std::uint32_t>(carry);
    }
    void multiply_power_of_ten(int exponent) {
        for (; exponent >= 9; exponent -= 9) multiply_add(1000000000u, 0);
        std::uint32_t rest = 1;
        for (; exponent > 0; --exponent) rest *= 10;
        multiply_add(rest, 0);
    }
    std::size_t bit_length() const {
        if (size_ == 0) return 0;
        return (size_ - 1) * 32 + static_cast<std::size_t>(32 - std::countl_zero(words_[size_ - 1]));
    }
    bool bit(std::size_t i) const { return i / 32 < size_ && ((words_[i / 32] >> (i % 32)) & 1u) != 0; }
    bool any_below(std::size_t bits) const {
        for (std::size_t i = 0; i < bits; ++i) {
            if (bit(i)) return true;
        }
        return false;
    }
    // The 64 bits from bit `low` up.
    std::uint64_t bits_from(std::size_t low) const {
        std::uint64_t value = 0;
        for (std::size_t i = 64; i-- > 0;) value = (value << 1) | (bit(low + i) ? 1u : 0u);
        return value;
    }
    void shift_left(std::size_t bits) {
        for (std::size_t n = 0; n < bits; ++n) shift_left_one();
    }
    void shift_left_one() {
        std::uint32_t carry = 0;
        for (std::size_t i = 0; i < size_; ++i) {
            std::uint32_t next = words_[i] >> 31;
            words_[i] = (words_[i] << 1) | carry;
            carry = next;
        }
        if (carry != 0 && size_ < words_.size()) words_[size_++] = carry;
    }
    void shift_right_one() {
        for (std::size_t i = 0; i < size_; ++i) {
            std::uint32_t high = i + 1 < size_ ? words_[i + 1] << 31 : 0;
            words_[i] = (words_[i] >> 1) | high;
        }
        trim();
    }
    int compare(const BigNumber& other) const {
        if (size_ != other.size_) return size_ < other.size_ ? -1 : 1;
        for (std::size_t i = size_; i-- > 0;) {
            if (words_[i] != other.words_[i]) return words_[i] < other.words_[i] ? -1 : 1;
        }
        return 0;
    }
    // *this -= other, where other <= *this.
    void subtract(const BigNumber& other) {
        std::int64_t borrow = 0;
        for (std::size_t i = 0; i < size_; ++i) {
            std::int64_t difference = static_cast<std::int64_t>(words_[i]) - borrow -
                                      (i < other.size_ ? static_cast<std::int64_t>(other.words_[i]) : 0);
            borrow = difference < 0 ? 1 : 0;
            words_[i] = static_cast<std::uint32_t>(difference + (borrow << 32));
        }
        trim();
    }
    bool is_zero() const { return size_ == 0; }

private:
    void trim() {
        while (size_ > 0 && words_[size_ - 1] == 0) --size_;
    }
    std::array<std::uint32_t, 132> words_{};
    std::size_t size_ = 0;
};

// The double nearest to m * 2^exp2 (m's top bit set), `sticky` when a
// nonzero part below m was dropped: ties go to even, as in IEEE arithmetic.
double round_to_double(std::uint64_t m, int exp2, bool sticky) {
    int top = exp2 + 63;
    int keep = top >= -1022 ? 53 : 53 - (-1022 - top);
    if (keep <= 0) {
        bool above_half = keep == 0 && (m > (std::uint64_t{1} << 63) || sticky);
        return above_half ? std::ldexp(1.0, -1074) : 0.0;
    }
    int drop = 64 - keep;
    std::uint64_t kept = m >> drop;
    std::uint64_t rest = m & ((std::uint64_t{1} << drop) - 1);
    std::uint64_t half = std::uint64_t{1} << (drop - 1);
    if (rest > half || (rest == half && (sticky || (kept & 1u) != 0))) ++kept;
    return std::ldexp(static_cast<double>(kept), exp2 + drop);
}

double big_to_double(const BigNumber& value, int exp2) {
    std::size_t length = value.bit_length();
    if (length <= 64) {
        std::uint64_t m = value.bits_from(0);
        int shift = std::countl_zero(m);
        return round_to_double(m << shift, exp2 - shift, false);
    }
    std::size_t low = length - 64;
    return round_to_double(value.bits_from(low), exp2 + static_cast<int>(low), value.any_below(low));
}

}  // namespace

double nearest_double(const std::uint8_t* digits, std::size_t count, int exponent) {
    int magnitude = static_cast<int>(count) + exponent;  // value < 10^magnitude
    if (magnitude > 310) return HUGE_VAL;
    if (magnitude < -325) return 0.0;
    if (count <= 15 && exponent >= -22 && exponent <= 22) {
        // Both operands exact, so the one rounding is the correct one.
        double m = 0;
        for (std::size_t i = 0; i < count; ++i) m = m * 10 + digits[i];
        double scale = 1;
        for (int i = 0; i < (exponent < 0 ? -exponent : exponent); ++i) scale *= 10;
        return exponent < 0 ? m / scale : m * scale;
    }
    BigNumber value;
    for (std::size_t i = 0; i < count; ++i) value.multiply_add(10, digits[i]);
    if (exponent >= 0) {
        value.multiply_power_of_ten(exponent);
        return big_to_double(value, 0);
    }
    BigNumber divisor;
    divisor.multiply_add(1, 1);
    divisor.multiply_power_of_ten(-exponent);
    // Scale so that the quotient has 63 or 64 bits.
    long shift = static_cast<long>(divisor.bit_length()) - static_cast<long>(value.bit_length()) + 63;
    if (shift > 0) value.shift_left(static_cast<std::size_t>(shift));
    if (shift < 0) divisor.shift_left(static_cast<std::size_t>(-shift));
    divisor.shift_left(63);
    std::uint64_t quotient = 0;
    for (int bit = 63; bit >= 0; --bit) {
        if (value.compare(divisor) >= 0) {
            value.subtract(divisor);
            quotient |= std::uint64_t{1} << bit;
        }
        divisor.shift_right_one();
    }
    int top = std::countl_zero(quotient);
    return round_to_double(quotient << top, -static_cast<int>(shift) - top, !value.is_zero());
}

}  // namespace keyrake::table
