// Runs the whole tool in-process on bytes in memory.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "index_builder.hpp"
#include "main/run.hpp"
#include "expected_report.hpp"
#include "memory_files.hpp"
#include "report_output/recorded_report.hpp"

namespace keyrake::testing {

struct RunResult {
    int status;
    std::string output;
};

// keyrake with the arguments as given; every path names `index`.
inline RunResult run_with(const Bytes& index, std::span<const std::string_view> args,
                          Delivery delivery = Delivery::in_blocks) {
    MemoryFileSystem files(index);
    StringSink sink;
    const int status = run(args, files, sink, delivery);
    return {status, sink.text};
}

inline RunResult run_on(const Bytes& index, Delivery delivery = Delivery::in_blocks) {
    const std::string_view args[] = {"test.ndx"};
    return run_with(index, args, delivery);
}

// Lines joined with CR LF, each ended by one.
inline std::string lines(std::initializer_list<std::string_view> each) {
    std::string text;
    for (const std::string_view line : each) text.append(line).append("\r\n");
    return text;
}

// The same run recorded as data, with its status.
struct Recorded {
    int status;
    RecordedReport report;
};

inline Recorded record_on(const Bytes& index,
                          ReportRecorder::Entries keep = ReportRecorder::Entries::all) {
    MemoryFileSystem files(index);
    ReportRecorder recorder(keep);
    const std::string_view args[] = {"test.ndx"};
    const int status = run(args, files, recorder);
    return {status, recorder.report()};
}

// Everything after the eight header lines.
inline std::string walk_part(const std::string& output) {
    std::size_t at = 0;
    for (int i = 0; i < 8; ++i) at = output.find("\r\n", at) + 2;
    return output.substr(at);
}

inline const std::string CREDIT = "Courtesy of Corvane BBS " KEYRAKE_BBS_PHONE "\r\n";

}  // namespace keyrake::testing
