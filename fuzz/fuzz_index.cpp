// libFuzzer target: arbitrary bytes as the index file, the whole run
// in-process. Besides the sanitizers' own checks, every input must give
// status 0 or 1, output that ends with a line end and stays within a fixed
// multiple of the input's size, and, after status 0, the credit line last.
//
// Each input runs a second time to a standard output whose write calls
// fail, stop short or block at a point its last bytes choose: what arrives
// before a failure must be the start of the full report, a run that lost
// bytes must end with status 1, and a run that lost none must give the
// full report.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "main/run.hpp"
#include "support/memory_files.hpp"

namespace {

// A visited page yields at most 126 entries of under 90 bytes each, and a
// page is visited no more often than the file holds pages: about 22 bytes
// of report per byte of file, plus the header report.
constexpr std::size_t OUTPUT_PER_INPUT_BYTE = 32;
constexpr std::size_t OUTPUT_CONSTANT = 4096;

const std::string CREDIT = "Courtesy of Corvane BBS " KEYRAKE_BBS_PHONE "\r\n";

void fail(const char* what, std::size_t size, std::size_t output) {
    std::fprintf(stderr, "keyrake fuzz: %s (input %zu bytes, output %zu bytes)\n", what, size, output);
    std::abort();
}

bool ends_with(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// What the scripted descriptor does from its chosen write call on.
enum class Turn : std::uint8_t {
    fails,             // -1 (no space, a broken pipe), and every call after
    writes_nothing,    // 0: no progress, which the tool takes as a failure
    short_then_fails,  // part of the bytes, then fails
    would_block,       // EAGAIN once; ready again when polled
    interrupted,       // EINTR once
    short_from_then,   // at most a few bytes a call from then on, never failing
    count
};

// Standard output as the tool writes it: the loop of StandardOutput::write
// (platform/posix.cpp) over a descriptor whose write(2) calls are
// scripted. The sink's contract: write() delivers all the bytes and
// returns true, or delivers a start of them and returns false.
class ScriptedOutput final : public keyrake::OutputSink {
public:
    ScriptedOutput(std::uint8_t at_call, Turn turn, std::uint8_t short_size)
        : at_call_(at_call), turn_(turn), short_size_(short_size % 64 + 1) {}

    bool write(std::span<const char> bytes) override {
        if (failed) ++writes_after_failure;
        const char* p = bytes.data();
        std::size_t left = bytes.size();
        while (left > 0) {
            int error = 0;
            const long n = system_write(left, error);
            if (n < 0 && error == EINTR) continue;
            if (n < 0 && error == EAGAIN) continue;  // the poll says it is ready
            if (n <= 0) {
                failed = true;
                return false;
            }
            delivered.append(p, static_cast<std::size_t>(n));
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        return true;
    }

    std::string delivered;
    bool failed = false;
    int writes_after_failure = 0;

private:
    // One write(2) call of `left` bytes: the count written, or -1 and the
    // error.
    long system_write(std::size_t left, int& error) {
        const unsigned call = calls_++;
        const long all = static_cast<long>(left);
        const long part = static_cast<long>(left > short_size_ ? short_size_ : left);
        if (call < at_call_) return all;
        const bool first = call == at_call_;
        switch (turn_) {
        case Turn::fails: error = ENOSPC; return -1;
        case Turn::writes_nothing: return first ? 0 : (error = EIO, -1);
        case Turn::short_then_fails:
            if (first && left > 1) return part < all ? part : all - 1;
            error = EPIPE;
            return -1;
        case Turn::would_block: return first ? (error = EAGAIN, -1) : all;
        case Turn::interrupted: return first ? (error = EINTR, -1) : all;
        case Turn::short_from_then: return part;
        case Turn::count: break;
        }
        return all;
    }

    unsigned calls_ = 0;
    unsigned at_call_;
    Turn turn_;
    std::size_t short_size_;
};

int run_to(const std::uint8_t* data, std::size_t size, keyrake::OutputSink& sink,
           keyrake::Delivery delivery) {
    keyrake::testing::MemoryFileSystem files(std::vector<std::uint8_t>(data, data + size));
    const std::string_view args[] = {"fuzz.ndx"};
    return keyrake::run(args, files, sink, delivery);
}

void check_scripted_run(const std::uint8_t* data, std::size_t size, const std::string& full,
                        int full_status) {
    // The script: the last three bytes of the input, which stay part of the
    // index too.
    const auto from_end = [&](std::size_t k) { return size > k ? data[size - 1 - k] : std::uint8_t{0}; };
    const std::uint8_t how = from_end(1);
    const auto turn = static_cast<Turn>(how % static_cast<std::uint8_t>(Turn::count));
    const auto delivery = how & 0x80 ? keyrake::Delivery::each_call : keyrake::Delivery::in_blocks;
    ScriptedOutput out(from_end(0), turn, from_end(2));
    const int status = run_to(data, size, out, delivery);
    if (!full.starts_with(out.delivered)) fail("bytes delivered are not the start of the report", size, out.delivered.size());
    if (out.writes_after_failure != 0) fail("a write after a failed one", size, out.delivered.size());
    if (out.failed && status != 1) fail("a failed write not reported by the status", size, out.delivered.size());
    if (!out.failed && (out.delivered != full || status != full_status)) {
        fail("a run with no failed write differs from the plain one", size, out.delivered.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    keyrake::testing::StringSink sink;
    const int status = run_to(data, size, sink, keyrake::Delivery::in_blocks);
    const std::string& out = sink.text;
    if (status != 0 && status != 1) fail("status is neither 0 nor 1", size, out.size());
    if (!ends_with(out, "\r\n")) fail("output does not end with a line end", size, out.size());
    if (out.size() > OUTPUT_PER_INPUT_BYTE * size + OUTPUT_CONSTANT) fail("output too large", size, out.size());
    if (status == 0 && !ends_with(out, CREDIT)) fail("complete run without the credit line", size, out.size());
    check_scripted_run(data, size, out, status);
    return 0;
}
