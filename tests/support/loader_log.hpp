// The dynamic loader's log of a run (glibc's LD_DEBUG=files): whether it
// handed the program control, that is, whether the tool ran at all. A run
// in an address space too small for the loader is no run of the tool.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace keyrake::testing {

// The environment that has the loader log a run into the scratch
// directory, in files named `name` and the process number.
std::vector<std::string> loader_log_env(std::string_view name);

// Whether any logged run was handed control; the logs are removed.
bool loader_handed_over(std::string_view name);

}  // namespace keyrake::testing
