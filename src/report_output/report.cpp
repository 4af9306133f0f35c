/*
 * Moves printed text through the staging buffer: put_text appends at fill_, and write_pending,
 * which every delivery path goes through, hands bytes to the sink and advances begin_.
 */
#include "report_output/report.hpp"

namespace keyrake {

int Report::put_text(std::span<const std::uint8_t> text, std::size_t limit) {
    const std::size_t scan = std::min(limit, text.size());
    const void* zero = std::memchr(text.data(), 0, scan);
    const std::size_t length =
        zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - text.data()) : scan;
    // Each byte takes at most two (a line feed becomes CR LF).
    constexpr std::size_t CHUNK = MAX_RESERVE / 2;
    // A 4000-byte text goes in runs of 1792, 1792 and 416, so 2 * n never exceeds MAX_RESERVE.
    for (std::size_t done = 0; done < length;) {
        const std::size_t n = std::min(CHUNK, length - done);
        char* out = reserve(2 * n);
        fill_ += static_cast<std::size_t>(expand_line_feeds(text.data() + done, n, out) - out);
        done += n;
    }
    // Counts source characters, so an added CR is left out.
    return static_cast<int>(length);
}

void Report::write_ready() {
    if (delivery_ == Delivery::each_call) {
        write_pending(pending());
        return;
    }
    while (pending() >= BLOCK_SIZE && !failed_) write_pending(BLOCK_SIZE);
}

void Report::make_room() {
    write_ready();
    const std::size_t rest = pending();
    // The two ranges may overlap, hence memmove.
    std::memmove(staging_.data(), staging_.data() + begin_, rest);
    begin_ = 0;
    fill_ = rest;
}

void Report::deliver() {
    write_pending(pending());
}

void Report::write_pending(std::size_t size) {
    if (size > 0 && !failed_) {
        failed_ = !sink_.write(std::span<const char>(staging_.data() + begin_, size));
    }
    // After a failure nothing more is kept: the rest could never be written.
    begin_ = failed_ ? fill_ : begin_ + size;
    // Once empty, staging restarts at the front, which spares make_room a move.
    if (begin_ == fill_) begin_ = fill_ = 0;
}

}  // namespace keyrake
