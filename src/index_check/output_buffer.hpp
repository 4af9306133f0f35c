// One buffer between the findings' forms and their sink: text is appended
// here and written in large blocks; after a failed write nothing more is.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>

#include "report_output/output_sink.hpp"

namespace keyrake::check {

class OutputBuffer {
public:
    explicit OutputBuffer(OutputSink& sink) : sink_(sink) {}
    OutputBuffer(const OutputBuffer&) = delete;
    OutputBuffer& operator=(const OutputBuffer&) = delete;

    void put(std::string_view text) {
        while (!text.empty()) {
            if (size_ == bytes_.size()) flush();
            const std::size_t n = std::min(text.size(), bytes_.size() - size_);
            std::memcpy(bytes_.data() + size_, text.data(), n);
            size_ += n;
            text.remove_prefix(n);
        }
    }
    void put(char c) { put(std::string_view(&c, 1)); }

    // Writes what is held; false once any write has failed.
    bool flush() {
        if (size_ > 0 && !failed_) failed_ = !sink_.write(std::span<const char>(bytes_.data(), size_));
        size_ = 0;
        return !failed_;
    }
    bool failed() const { return failed_; }
    // Drops what is held and not yet written: a check that could not run
    // prints no findings.
    void discard() { size_ = 0; }

private:
    OutputSink& sink_;
    std::array<char, 64 * 1024> bytes_;
    std::size_t size_ = 0;
    bool failed_ = false;
};

}  // namespace keyrake::check
