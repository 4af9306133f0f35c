// Findings as one line each, for comparing whole lists in the tests.
#pragma once

#include <string>
#include <vector>

#include "index_check/finding.hpp"

namespace keyrake::testing {

class FindingsText final : public check::FindingSink {
public:
    void found(const check::Finding& finding) override;
    std::vector<std::string> lines;
    bool numeric = false;  // keys shown as the doubles they hold
};

}  // namespace keyrake::testing
