#include "index_check/text_form.hpp"

#include "index_check/advice.hpp"
#include "index_check/number_text.hpp"

namespace keyrake::check {

void TextForm::found(const Finding& finding) {
    Kind& kind = kinds_[static_cast<std::size_t>(finding.kind)];
    if (kind.shown.size() < LINES_OF_A_KIND) {
        kind.shown.push_back(finding);
        Finding& shown = kind.shown.back();
        if (shown.key.empty() && shown.page && shown.entry && entry_keys_ &&
            (kind_fields(shown.kind).fields & RECORD)) {
            shown.key = entry_keys_->key(*shown.page, *shown.entry);
        }
    }
    ++kind.count;
}

void TextForm::finish(const CheckSummary& s) {
    std::string line(s.index_path);
    line += s.table_path ? std::string(" against ") + std::string(*s.table_path) : std::string(", the index alone");
    if (s.damage > 0) {
        line += ": damage found\n";
    } else if (!s.not_compared.empty()) {
        // Keys that were not compared found nothing: that is no verdict on them.
        line += std::string(": no damage found in the tree; keys not compared") +
                (s.table_path ? " with the table: " : ": ") + s.not_compared + "\n";
    } else {
        line += ": no damage found\n";
    }
    out_.put(line);
    for (std::size_t k = 0; k < KIND_COUNT; ++k) {
        const Kind& kind = kinds_[k];
        for (const Finding& f : kind.shown) {
            out_.put(finding_line(f, context_));
            out_.put('\n');
        }
        if (kind.count > kind.shown.size()) {
            const std::string_view name = kind_fields(static_cast<FindingKind>(k)).name;
            out_.put(std::string("... and ") + decimal_text(kind.count - kind.shown.size()) + " more of these (" +
                     std::string(name) + ")\n");
        }
    }
    line = std::string("totals: ") + counted(s.pages, "page", "pages") + ", " + counted(s.entries, "entry", "entries");
    if (s.records) line += std::string(", ") + counted(*s.records, "record", "records");
    line += std::string("; damage ") + decimal_text(s.damage) + ", notes " + decimal_text(s.notes) + "\n";
    std::array<std::uint64_t, KIND_COUNT> counts{};
    for (std::size_t k = 0; k < KIND_COUNT; ++k) counts[k] = kinds_[k].count;
    if (const std::string advice = what_to_do(counts, s.rebuild); !advice.empty()) {
        line += advice;
        line += '\n';
    }
    out_.put(line);
}

}  // namespace keyrake::check
