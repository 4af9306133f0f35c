#include "report_output/report_printer.hpp"

namespace keyrake {

int ReportPrinter::put_text(std::span<const std::uint8_t> text, std::size_t limit) {
    const std::size_t scan = std::min(limit, text.size());
    if (scan == 0) return 0;  // an empty text may have no bytes at all to scan
    const void* zero = std::memchr(text.data(), 0, scan);
    const std::size_t length =
        zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - text.data()) : scan;
    // Each byte takes at most two (a line feed becomes CR LF).
    constexpr std::size_t CHUNK = MAX_RESERVE / 2;
    for (std::size_t done = 0; done < length;) {
        const std::size_t n = std::min(CHUNK, length - done);
        char* out = room(2 * n);
        fill_ += static_cast<std::size_t>(expand_line_feeds(text.data() + done, n, out) - out);
        done += n;
    }
    return static_cast<int>(length);
}

void ReportPrinter::send(std::size_t size, std::size_t block) {
    if (size > 0 && !failed_) {
        const std::span<const char> bytes(staging_.data() + begin_, size);
        failed_ = !(block > 0 ? sink_.write_blocks(bytes, block) : sink_.write(bytes));
    }
    // After a failure nothing more is kept: the rest could never be written.
    const std::size_t dropped = failed_ ? fill_ - begin_ : size;
    sent_ += dropped;
    begin_ += dropped;
    if (begin_ == fill_) begin_ = fill_ = 0;
}

}  // namespace keyrake
