// keyrake: prints the header and every node page of a dBASE III index.
#include "main/run.hpp"
#include "platform/platform.hpp"

namespace {

int run_tool(const keyrake::platform::CommandLine& command_line) {
    keyrake::platform::NativeFileSystem files;
    keyrake::platform::StandardOutput out;
    const auto delivery =
        out.is_terminal() ? keyrake::Delivery::each_call : keyrake::Delivery::in_blocks;
    const int status = keyrake::run(command_line.arguments(), files, out, delivery);
    if (out.failure() != 0) keyrake::platform::report_output_failure(out.failure());
    return status;
}

}  // namespace

#ifdef _WIN32
// wmain: the arguments as the system holds them, in UTF-16.
int wmain(int argc, wchar_t** argv) { return run_tool(keyrake::platform::CommandLine(argc, argv)); }
#else
int main(int argc, char** argv) { return run_tool(keyrake::platform::CommandLine(argc, argv)); }
#endif
