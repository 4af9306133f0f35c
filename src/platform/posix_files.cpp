#include "platform/posix_files.hpp"

#include <cstring>

namespace keyrake::platform {

std::string error_text(int error) { return std::strerror(error); }

}  // namespace keyrake::platform
