#include "support/loader_log.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/scratch_dir.hpp"

namespace keyrake::testing {

std::vector<std::string> loader_log_env(std::string_view name) {
    return {"LD_DEBUG=files", "LD_DEBUG_OUTPUT=" + (scratch_dir() / std::string(name)).string()};
}

bool loader_handed_over(std::string_view name) {
    const std::string prefix = std::string(name) + ".";
    bool handed = false;
    for (const auto& entry : std::filesystem::directory_iterator(scratch_dir())) {
        if (!entry.path().filename().string().starts_with(prefix)) continue;
        std::ifstream log(entry.path());
        const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
        handed = handed || text.find("transferring control") != std::string::npos;
        log.close();
        std::filesystem::remove(entry.path());
    }
    return handed;
}

}  // namespace keyrake::testing
