#include "index_check/text_form.hpp"

#include "index_check/advice.hpp"
#include "index_check/escaped_text.hpp"
#include "index_check/number_text.hpp"

namespace keyrake::check {
namespace {

std::string escaped_text(std::string_view text) {
    return printable_text({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

}  // namespace

void TextForm::found(const Finding& finding) {
    Kind& kind = kinds_[static_cast<std::size_t>(finding.kind)];
    if (kind.shown.size() < LINES_OF_A_KIND) {
        kind.shown.push_back(Shown{finding, contexts_.size() - 1});
        Finding& shown = kind.shown.back().finding;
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
        for (const Shown& shown : kind.shown) {
            if (!shown.finding.tag.empty()) out_.put("tag " + escaped_text(shown.finding.tag) + ": ");
            out_.put(finding_line(shown.finding, contexts_[shown.context]));
            out_.put('\n');
        }
        if (kind.count > kind.shown.size()) {
            const std::string_view name = kind_fields(static_cast<FindingKind>(k)).name;
            out_.put(std::string("... and ") + decimal_text(kind.count - kind.shown.size()) + " more of these (" +
                     std::string(name) + ")\n");
        }
    }
    for (const TagTotals& t : s.tags) {
        // A file of one unnamed index (a compact .idx) has no tag to name.
        if (t.name.empty()) continue;
        out_.put("tag " + escaped_text(t.name) + ": " + escaped_text(t.expression) + "; " +
                 counted(t.pages, "page", "pages") + ", " + counted(t.entries, "entry", "entries") + "\n");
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
