// An index that arrives as a stream (a pipe, a FIFO, a process
// substitution) cannot be read at positions: it is read once, in order,
// into memory, and its pages are then served from there. Indexes are
// small; a stream of up to HELD_STREAM_MAX bytes is held, and past that,
// or when memory runs out, the stream does not fit and the run says so.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "index_format/index_file.hpp"

namespace keyrake::platform {

inline constexpr std::size_t HELD_STREAM_MAX = std::size_t{1} << 30;

class HeldStream {
public:
    // `limit`: the most bytes held; smaller in the tests than in the tool.
    explicit HeldStream(std::size_t limit = HELD_STREAM_MAX) : limit_(limit) {}
    ~HeldStream() { std::free(bytes_); }
    HeldStream(const HeldStream&) = delete;
    HeldStream& operator=(const HeldStream&) = delete;

    // Reads the whole stream with `read(span)`, which fills some of the
    // span and returns how many bytes it filled, 0 at the end of the
    // stream, or a negative number when the read failed. Nothing is held
    // after a failure.
    template <typename Read>
    OpenFailure fill(Read read) {
        for (;;) {
            if (size_ == limit_) {
                // Held to the limit: the stream fits only if it ends here.
                std::uint8_t probe = 0;
                const auto got = read(std::span<std::uint8_t>(&probe, 1));
                if (got == 0) return OpenFailure::none;
                clear();
                return got < 0 ? OpenFailure::unreadable : OpenFailure::stream_too_large;
            }
            const std::span<std::uint8_t> into = room();
            if (into.empty()) {
                clear();
                return OpenFailure::stream_too_large;
            }
            const auto got = read(into);
            if (got == 0) return OpenFailure::none;
            if (got < 0) {
                clear();
                return OpenFailure::unreadable;
            }
            size_ += static_cast<std::size_t>(got);
        }
    }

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
    // Up to into.size() bytes from `offset`, as a file gives them: fewer at
    // the end, none past it.
    std::size_t read(std::uint64_t offset, std::span<std::uint8_t> into) const {
        if (offset >= size_) return 0;
        const std::size_t count = std::min<std::size_t>(into.size(), size_ - static_cast<std::size_t>(offset));
        if (count > 0) std::memcpy(into.data(), bytes_ + offset, count);
        return count;
    }
    std::size_t size() const { return size_; }

private:
    // Free room at the end (size_ < limit_), grown by doubling up to the
    // limit when there is none; nothing when memory runs out.
    std::span<std::uint8_t> room() {
        if (capacity_ == size_) {
            const std::size_t grown = std::min(capacity_ ? 2 * capacity_ : std::size_t{64} * 1024, limit_);
            void* moved = std::realloc(bytes_, grown);  // no exception: a null is an answer
            if (!moved) return {};
            bytes_ = static_cast<std::uint8_t*>(moved);
            capacity_ = grown;
        }
        return {bytes_ + size_, capacity_ - size_};
    }

    std::size_t limit_;
    std::uint8_t* bytes_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace keyrake::platform
