// What every format's own fuzz target asks of keyrake and keyrake-check on
// arbitrary bytes read as an index of that format ("fuzz.FORMAT"), in
// process: keyrake's status is 0 or 1, its output ends with a line end and
// stays within the target's bound, with the credit line last after status
// 0; keyrake-check's status is 0, 1 or 2, its JSON ends with its summary
// line, and status 2 says why. A failure aborts, naming the format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "main/run.hpp"
#include "support/memory_files.hpp"
#include "support/memory_tables.hpp"

namespace keyrake::fuzz {

[[noreturn]] inline void fail(const char* format, const char* what, std::size_t size, std::size_t output) {
    std::fprintf(stderr, "keyrake fuzz %s: %s (input %zu bytes, output %zu bytes)\n", format, what, size, output);
    std::abort();
}

inline std::string index_path(const char* format) { return std::string("fuzz.") + format; }

// keyrake's report of the bytes, at most `most_output` bytes long.
inline void run_report(const char* format, const testing::Bytes& bytes, std::size_t most_output) {
    static const std::string credit = "Courtesy of Corvane BBS " KEYRAKE_BBS_PHONE "\r\n";
    const std::size_t size = bytes.size();
    testing::MemoryFileSystem files(bytes);
    testing::StringSink sink;
    const std::string path = index_path(format);
    const std::string_view args[] = {path};
    const int status = run(args, files, sink, Delivery::in_blocks);
    const std::string& out = sink.text;
    if (status != 0 && status != 1) fail(format, "status is neither 0 nor 1", size, out.size());
    if (!out.ends_with("\r\n")) fail(format, "output does not end with a line end", size, out.size());
    if (out.size() > most_output) fail(format, "output too large", size, out.size());
    if (status == 0 && !out.ends_with(credit)) fail(format, "complete run without the credit line", size, out.size());
}

// keyrake-check's JSON on the bytes, alone or against `table` ("fuzz.dbf").
inline void check_json(const char* format, const testing::Bytes& bytes, const std::optional<testing::Bytes>& table) {
    const std::size_t size = bytes.size();
    const testing::CheckResult r = table ? testing::check_with({"--json", index_path(format), "fuzz.dbf"}, bytes, table)
                                         : testing::check_with({"--json", index_path(format)}, bytes, std::nullopt);
    if (r.status < 0 || r.status > 2) fail(format, "check status is not 0, 1 or 2", size, r.out.size());
    if (r.status != 2 && r.out.find("{\"summary\": ") == std::string::npos) {
        fail(format, "JSON without its summary", size, r.out.size());
    }
    if (r.status == 2 && r.err.rfind("keyrake-check: ", 0) != 0) {
        fail(format, "check status 2 without a reason", size, r.out.size());
    }
}

// What most targets do with their input: the bytes through keyrake's run
// (its report at most `most_output` bytes) and through keyrake-check's JSON
// with no table.
inline int dump_and_check(const char* format, const std::uint8_t* data, std::size_t size, std::size_t most_output) {
    const testing::Bytes bytes(data, data + size);
    run_report(format, bytes, most_output);
    check_json(format, bytes, std::nullopt);
    return 0;
}

}  // namespace keyrake::fuzz
