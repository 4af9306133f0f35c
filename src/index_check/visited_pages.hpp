// One bit for each page of the file: whether a pointer has reached it, so
// that each page is entered at most once. Pages numbered past that count
// have no bit; they are let through while the pages let through so far
// number fewer than the file holds, so the walk stays linear in the file
// whatever its pointers say. The pages reached are counted as they are
// marked: the count of those never reached needs no pass over the bits,
// which for a sparse file the walk mostly never touches.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace keyrake::check {

class VisitedPages {
public:
    VisitedPages() = default;
    ~VisitedPages() { std::free(bits_); }
    VisitedPages(const VisitedPages&) = delete;
    VisitedPages& operator=(const VisitedPages&) = delete;

    // False when there is no memory for the bits.
    bool reserve(std::uint64_t pages) {
        pages_ = pages;
        if (pages == 0) return true;
        bits_ = static_cast<std::uint8_t*>(std::calloc(static_cast<std::size_t>((pages + 7) / 8), 1));
        return bits_ != nullptr;
    }

    bool seen(std::uint32_t page) const {
        return page < pages_ && (bits_[page / 8] & (1u << (page % 8))) != 0;
    }

    // Marks `page` reached; false when it has no bit and the budget for
    // such pages is spent.
    bool mark(std::uint32_t page) {
        if (page < pages_) {
            if (page > 0 && !seen(page)) ++reached_;
            bits_[page / 8] = static_cast<std::uint8_t>(bits_[page / 8] | (1u << (page % 8)));
            return true;
        }
        return unmapped_++ < pages_;
    }

    // Pages below `pages_` from 1 up that no pointer reached (page 0 is the header).
    std::uint64_t unreached() const { return pages_ > 1 ? pages_ - 1 - reached_ : 0; }

private:
    std::uint8_t* bits_ = nullptr;
    std::uint64_t pages_ = 0;
    std::uint64_t unmapped_ = 0;
    std::uint64_t reached_ = 0;  // pages from 1 below pages_ marked
};

}  // namespace keyrake::check
