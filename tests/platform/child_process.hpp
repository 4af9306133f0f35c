// The built tool started as a child process with exactly the standard
// streams, environment, limits and signal dispositions a test chooses.
#pragma once

#include <sys/resource.h>

#include <optional>
#include <string>
#include <vector>

#include "support/file_bytes.hpp"
#include "support/scratch_dir.hpp"

namespace keyrake::testing {

struct ChildSetup {
    std::vector<std::string> args;  // after the program name
    int stdin_fd = -1;              // -1: /dev/null
    int stdout_fd = -1;             // -1: a file the result holds
    std::vector<std::string> env;   // NAME=VALUE, added to the test's own
    std::optional<rlim_t> address_space;  // RLIMIT_AS, in bytes
    std::optional<rlim_t> file_size;      // RLIMIT_FSIZE: a flood ends by SIGXFSZ
    unsigned seconds = 0;           // SIGALRM after this long: a hang fails, not waits
    bool ignore_sigpipe = false;
    bool preload_shim = false;      // LD_PRELOAD the call shim
};

// For ChildSetup::seconds: long enough for any run on a machine however
// busy (a run takes milliseconds), so that only a run that hangs meets it.
constexpr unsigned HANG_GUARD_SECONDS = 300;

struct ChildResult {
    int status = -1;  // exit status, or -1 when a signal ended it
    int signal = 0;   // the signal that ended it, or 0
    std::string out;  // standard output, when it went to a file
    std::string err;
};

// Starts the tool and returns its process id; the caller waits.
int start_tool(const ChildSetup& setup, int stderr_fd);
ChildResult wait_for_tool(int pid);

// Starts the tool, waits for it and collects what it wrote.
ChildResult run_tool_process(const ChildSetup& setup);

// The call shim's log: the size of each write to standard output, and the
// number of allocations the run made.
struct ShimLog {
    std::vector<std::size_t> writes;
    long allocations = -1;
};
ShimLog read_shim_log(const std::string& path);
bool call_shim_available();

// A tool built with the sanitizers reserves terabytes of address space.
constexpr bool tool_is_sanitized() {
#ifdef KEYRAKE_SANITIZED
    return true;
#else
    return false;
#endif
}

}  // namespace keyrake::testing
