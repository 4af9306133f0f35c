// Where the report's bytes go: standard output in the tool, a string in the
// tests and the fuzzer.
#pragma once

#include <span>

namespace keyrake {

class OutputSink {
public:
    virtual ~OutputSink() = default;
    // Writes all of `bytes`; false when they could not all be written.
    virtual bool write(std::span<const char> bytes) = 0;
};

}  // namespace keyrake
