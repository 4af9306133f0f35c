// Whole files read and written as bytes, for tests that go through the
// file system: one way to do it, binary on every system.
#pragma once

#include <string>

#include "index_builder.hpp"

namespace keyrake::testing {

// The file's bytes, or nothing when it cannot be read.
std::string read_file(const std::string& path);
// Replaces the file with `bytes`.
void write_file(const std::string& path, const Bytes& bytes);

}  // namespace keyrake::testing
