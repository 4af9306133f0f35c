// A sink that keeps every write until write number `fail_at` (from 0),
// keeps only the first `kept_of_failed` bytes of that one and fails it, and
// fails every later one: a disk that fills part way through a write.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "report_output/output_sink.hpp"

namespace keyrake::testing {

class FailingSink final : public OutputSink {
public:
    explicit FailingSink(std::size_t fail_at = SIZE_MAX, std::size_t kept_of_failed = 0)
        : fail_at_(fail_at), kept_of_failed_(kept_of_failed) {}

    bool write(std::span<const char> bytes) override {
        sizes.push_back(bytes.size());
        if (sizes.size() > fail_at_) {
            if (sizes.size() == fail_at_ + 1) text.append(bytes.data(), std::min(kept_of_failed_, bytes.size()));
            return false;
        }
        text.append(bytes.data(), bytes.size());
        return true;
    }

    std::string text;
    std::vector<std::size_t> sizes;  // of every write asked for, failed or not

private:
    std::size_t fail_at_;
    std::size_t kept_of_failed_;
};

}  // namespace keyrake::testing
