// A directory of this test process's own for the files its tests make.
// CTest runs tests side by side, and other builds' suites may run on the
// same machine at the same time: a name in the shared temporary directory
// would be written by one while another reads or removes it.
#pragma once

#include <filesystem>
#include <string>

#include "index_builder.hpp"

namespace keyrake::testing {

// Made on first use under the temporary directory, with a name no other
// process holds; removed with everything in it when the process ends.
std::filesystem::path scratch_dir();
// A path in it.
std::string scratch_path(const std::string& name);
// An index file of `bytes` there; its path.
std::string scratch_index(const Bytes& bytes, const std::string& name);

}  // namespace keyrake::testing
