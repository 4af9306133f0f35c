// The text form: a first line naming the files and the verdict, the
// findings grouped by kind (index damage, table damage, then notes; in the
// order found within a kind), at most 20 lines of a kind and a count of the
// rest, a line of totals, and after damage a line of what to do. The
// verdict comes first, so the lines are
// held until the end: at most 20 findings of each kind, whatever the files.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "index_check/entry_keys.hpp"
#include "index_check/finding_fields.hpp"
#include "index_check/finding_text.hpp"
#include "index_check/findings_form.hpp"
#include "index_check/output_buffer.hpp"

namespace keyrake::check {

inline constexpr std::size_t LINES_OF_A_KIND = 20;

class TextForm final : public FindingsForm {
public:
    explicit TextForm(OutputBuffer& out) : out_(out) {}
    // The context of the findings that follow: each tag of a file of many
    // has its own key kind and width, kept for the lines of its findings.
    void set_context(const TextContext& context) { contexts_.push_back(context); }
    // Where the keys of entries come from when a finding lacks its own.
    void set_entry_keys(const EntryKeys* keys) { entry_keys_ = keys; }
    void found(const Finding& finding) override;
    void finish(const CheckSummary& summary) override;

private:
    struct Shown {
        Finding finding;
        std::size_t context;  // its place in contexts_
    };
    struct Kind {
        std::vector<Shown> shown;
        std::uint64_t count = 0;
    };
    OutputBuffer& out_;
    std::vector<TextContext> contexts_{TextContext{}};
    const EntryKeys* entry_keys_ = nullptr;
    std::array<Kind, KIND_COUNT> kinds_;
};

}  // namespace keyrake::check
