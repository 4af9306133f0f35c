// keyrake-reindex: writes a sound dBASE III index from its table, as
// dBASE's INDEX ON lays it out.
#include "platform/check_platform.hpp"
#include "platform/platform.hpp"
#include "platform/reindex_platform.hpp"
#include "reindex/reindex_run.hpp"

namespace {

int run_reindex_tool(const keyrake::platform::CheckCommandLine& command_line) {
    keyrake::platform::NativeReindexSystem system;
    keyrake::platform::StandardOutput out;
    keyrake::platform::StandardOutput trouble(keyrake::platform::StandardStream::error);
    const int status = keyrake::reindex::run_reindex(command_line.arguments(), system, out, trouble);
    if (out.failure() != 0) keyrake::platform::report_output_failure(out.failure(), "keyrake-reindex");
    return status;
}

}  // namespace

#ifdef _WIN32
// wmain: the arguments as the system holds them, in UTF-16.
int wmain(int argc, wchar_t** argv) { return run_reindex_tool(keyrake::platform::CheckCommandLine(argc, argv)); }
#else
int main(int argc, char** argv) { return run_reindex_tool(keyrake::platform::CheckCommandLine(argc, argv)); }
#endif
