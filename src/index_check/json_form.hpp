// --json: one object a line, each finding as it is found and with every
// field its kind lists (no caps), then {"summary": {...}} last.
#pragma once

#include "index_check/findings_form.hpp"
#include "index_check/output_buffer.hpp"

namespace keyrake::check {

class JsonForm final : public FindingsForm {
public:
    explicit JsonForm(OutputBuffer& out) : out_(out) {}
    void found(const Finding& finding) override;
    void finish(const CheckSummary& summary) override;

private:
    OutputBuffer& out_;
};

}  // namespace keyrake::check
