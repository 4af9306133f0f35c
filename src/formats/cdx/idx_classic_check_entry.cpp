#include "formats/cdx/idx_classic_check_entry.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "formats/cdx/cdx_tag_keys.hpp"
#include "formats/cdx/idx_classic.hpp"
#include "formats/cdx/idx_classic_check.hpp"
#include "formats/format_table.hpp"
#include "index_check/check_index.hpp"
#include "page_walk/tree_walk.hpp"

namespace keyrake::cdx {
namespace {

using namespace check;

std::span<const std::uint8_t> text_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The table's fields, when the job names a table that reads as one: what
// decides the key type.
std::optional<table::TableLayout> table_fields(const CheckJob& job) {
    if (!job.table) return std::nullopt;
    TableSource* source = job.tables.open(*job.table);
    if (!source) return std::nullopt;
    std::array<std::uint8_t, table::PREFIX_SIZE> prefix;
    table::TableLayout layout;
    if (source->read(0, prefix) != prefix.size() || !table::decode_prefix(prefix, layout).empty()) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> header(layout.header_length);
    const auto got = source->read(0, header);
    if (!got) return std::nullopt;
    header.resize(*got);
    if (!table::decode_fields(header, layout).empty()) return std::nullopt;
    return layout;
}

class ClassicSide {
public:
    ClassicSide(IndexFile& file, const CheckJob& job) : file_(file), table_(table_fields(job)) {}

    bool read_header() {
        if (!read_tree_page<CLASSIC_HEADER_SIZE>(file_, 0, bytes_)) return false;
        header_.emplace(decode_classic_header(bytes_));
        if (classic_header_fault(*header_)) return true;
        expression_ = without_dot_aliases(header_->key_expression);
        condition_ = without_dot_aliases(header_->for_expression);
        tag_keys_ = tag_keys(text_of(expression_), header_->key_length, table_ ? &*table_ : nullptr);
        const bool numeric = tag_keys_.type != KeyType::character;
        keys_ = IndexKeys{
            .kind = numeric ? KeyKind::numeric : KeyKind::character,
            .key_length = static_cast<std::uint16_t>(numeric ? NUMERIC_KEY_SIZE
                                                             : header_->key_length - tag_keys_.prefix),
            .unique = (header_->options & option::unique) != 0,
            .expression = text_of(expression_),
            .encoding = tag_keys_.logical ? KeyEncoding::text : KeyEncoding::binary_numbers,
            .decimals = 0,
            .condition = text_of(condition_),
        };
        layout_.emplace(header_->key_length, tag_keys_.type, keys_.unique);
        return true;
    }
    std::optional<FileKind> plainly_no_index() const {
        if (!classic_header_fault(*header_)) return std::nullopt;
        return recognize_file(std::span<const std::uint8_t>(bytes_));
    }
    std::optional<std::string> refusal() const {
        const auto fault = classic_header_fault(*header_);
        if (!fault) return std::nullopt;
        const FormatModule* like = format_the_bytes_look_like(bytes_);
        return std::string("not a FoxPro .idx index: ") + std::string(*fault) + "; its bytes look like " +
               std::string(like ? like->title : "no index keyrake reads");
    }
    std::string rebuild(const CheckJob&) const { return " (REINDEX in FoxPro)"; }
    const IndexKeys& keys() const { return keys_; }
    std::uint16_t stride() const { return static_cast<std::uint16_t>(header_->key_length + 4); }
    const EntryKeys* entry_keys() const { return nullptr; }
    void note_header(FindingSink&) const {}
    std::uint32_t root() const { return header_->root; }
    CheckWalk<ClassicCheckLayout> walk(FindingSink& findings, LeafEntries* leaves) const {
        if (leaves) form_.emplace(tag_keys_, *leaves);
        finding_form_.emplace(tag_keys_, findings);
        return CheckWalk<ClassicCheckLayout>(file_, *layout_, *finding_form_, leaves ? &*form_ : nullptr);
    }

private:
    IndexFile& file_;
    std::optional<table::TableLayout> table_;
    std::array<std::uint8_t, CLASSIC_HEADER_SIZE> bytes_{};
    std::optional<ClassicHeader> header_;
    std::string expression_, condition_;
    TagKeys tag_keys_;
    IndexKeys keys_{};
    std::optional<ClassicCheckLayout> layout_;
    mutable std::optional<TableKeyForm> form_;
    mutable std::optional<FindingKeyForm> finding_form_;
};

}  // namespace

int check_classic_idx(const CheckJob& job) { return check_index<ClassicSide>(job); }

}  // namespace keyrake::cdx
