// keyrake-check: says what is wrong with a dBASE III index, and whether it
// agrees with its table.
#include <new>

#include "index_check/check_run.hpp"
#include "platform/check_platform.hpp"
#include "platform/platform.hpp"

namespace {

int run_check_tool(int argc, auto** argv) {
    // Before the command line's first allocation.
    std::set_new_handler(keyrake::platform::end_for_want_of_memory);
    const keyrake::platform::CheckCommandLine command_line(argc, argv);
    keyrake::platform::NativeFileSystem indexes;
    keyrake::platform::NativeTableSystem tables;
    keyrake::platform::StandardOutput out;
    keyrake::platform::StandardOutput trouble(keyrake::platform::StandardStream::error);
    const int status = keyrake::check::run_check(command_line.arguments(), indexes, tables, out, trouble);
    if (out.failure() != 0) keyrake::platform::report_output_failure(out.failure(), "keyrake-check");
    return status;
}

}  // namespace

#ifdef _WIN32
// wmain: the arguments as the system holds them, in UTF-16.
int wmain(int argc, wchar_t** argv) { return run_check_tool(argc, argv); }
#else
int main(int argc, char** argv) { return run_check_tool(argc, argv); }
#endif
