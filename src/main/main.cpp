// keyrake: prints the header and every node page of a dBASE III index.
#include <string_view>
#include <vector>

#include "main/run.hpp"
#include "platform/platform.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> args = keyrake::platform::arguments(argc, argv);
    const std::vector<std::string_view> views(args.begin(), args.end());
    keyrake::platform::NativeFileSystem files;
    keyrake::platform::StandardOutput out;
    const auto delivery =
        out.is_terminal() ? keyrake::Delivery::each_call : keyrake::Delivery::in_blocks;
    const int status = keyrake::run(views, files, out, delivery);
    if (!out.failure().empty()) keyrake::platform::report_output_failure(out.failure());
    return status;
}
