// An index that arrives as a stream (a pipe, a FIFO, a process
// substitution) cannot be read at positions: it is read once, in order,
// into memory, and its pages are then served from there. Indexes are
// small; past HELD_STREAM_MAX bytes, or when memory runs out, the stream
// does not fit and the run says so.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <span>

#include "index_format/index_file.hpp"

namespace keyrake::platform {

inline constexpr std::uint64_t HELD_STREAM_MAX = std::uint64_t{1} << 30;

class HeldStream {
public:
    HeldStream() = default;
    ~HeldStream() { std::free(bytes_); }
    HeldStream(const HeldStream&) = delete;
    HeldStream& operator=(const HeldStream&) = delete;

    // Room for at least `want` more bytes at the end, or nothing when the
    // stream would grow past what it may hold.
    std::span<std::uint8_t> room(std::size_t want) {
        if (capacity_ - size_ < want) {
            std::size_t grown = capacity_ ? capacity_ : 64 * 1024;
            while (grown - size_ < want && grown < HELD_STREAM_MAX) grown *= 2;
            if (grown - size_ < want || grown > HELD_STREAM_MAX) return {};
            void* moved = std::realloc(bytes_, grown);  // no exception: a null is an answer
            if (!moved) return {};
            bytes_ = static_cast<std::uint8_t*>(moved);
            capacity_ = grown;
        }
        return {bytes_ + size_, capacity_ - size_};
    }
    void grew(std::size_t n) { size_ += n; }

    void clear() {
        std::free(bytes_);
        bytes_ = nullptr;
        size_ = capacity_ = 0;
    }
    bool held() const { return bytes_ != nullptr; }
    std::uint64_t whole_pages() const { return size_ / PAGE_SIZE; }

    bool read_block(std::uint64_t offset, std::span<std::uint8_t, PAGE_SIZE> into) const {
        return copy_block({bytes_, size_}, offset, into);
    }

private:
    std::uint8_t* bytes_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace keyrake::platform
