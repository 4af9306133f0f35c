#include "formats/cdx/cdx_check_entry.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "formats/cdx/cdx_check.hpp"
#include "formats/cdx/cdx_dump.hpp"
#include "formats/cdx/cdx_header.hpp"
#include "formats/cdx/cdx_module.hpp"
#include "formats/cdx/cdx_tag_keys.hpp"
#include "formats/cdx/idx_classic.hpp"
#include "formats/cdx/idx_classic_check_entry.hpp"
#include "formats/format_table.hpp"
#include "index_check/check_index.hpp"
#include "page_walk/tree_walk.hpp"

namespace keyrake {
namespace {

using namespace check;

Finding stop_finding(const cdx::CdxStop& stop) {
    Finding f;
    f.page = stop.page;
    f.kind = std::visit(
        [&](const auto& reason) -> FindingKind {
            using R = std::decay_t<decltype(reason)>;
            if constexpr (std::is_same_v<R, PageUnreadable>) return FindingKind::page_unreadable;
            if constexpr (std::is_same_v<R, cdx::TooManyEntries>) {
                f.count = reason.key_count;
                return FindingKind::key_count;
            }
            if constexpr (std::is_same_v<R, cdx::LeafUndecodable>) {
                f.entry = reason.entry;
                switch (reason.fault) {
                    case cdx::LeafFault::entry_bits: f.entry.reset(); return FindingKind::entry_bits;
                    case cdx::LeafFault::table_past_end: f.entry.reset(); return FindingKind::key_count;
                    case cdx::LeafFault::keys_overlap: return FindingKind::key_overlap;
                    default: return FindingKind::leaf_counts;
                }
            }
            if constexpr (std::is_same_v<R, cdx::ChildNotANode>) {
                f.child = reason.child;
                return FindingKind::child_not_a_page;
            }
            if constexpr (std::is_same_v<R, ChildOnPath>) {
                f.child = reason.child;
                return FindingKind::child_on_path;
            }
            if constexpr (std::is_same_v<R, TooDeep>) {
                f.child = reason.child;
                return FindingKind::too_deep;
            }
            return FindingKind::page_shared;
        },
        stop.reason);
    return f;
}

// The directory read for its tags, the nodes it takes noted.
struct DirectoryNodes {
    std::vector<std::uint32_t>* nodes;
    void node_head(std::uint32_t page, const cdx::CdxNode&) { nodes->push_back(page); }
    void interior_entry(const cdx::InteriorEntry&, cdx::KeyType) {}
    void leaf_head(const cdx::LeafHead&) {}
    void leaf_entry(const cdx::LeafEntry&, cdx::KeyType) {}
    void directory_entry(const cdx::LeafEntry&) {}
    bool failed() const { return false; }
};

// One tag's tree, for the check of its walk and keys.
class CdxTagSide {
public:
    CdxTagSide(IndexFile& file, const std::array<std::uint8_t, cdx::CDX_HEADER_SIZE>& bytes,
               const table::TableLayout* table, std::vector<std::uint8_t>* reached)
        : file_(file), bytes_(bytes), header_(cdx::decode_header(bytes_)) {
        expression_ = cdx::without_dot_aliases(header_.key_expression());
        condition_ = cdx::without_dot_aliases(header_.for_expression());
        const auto text = [](const std::string& s) {
            return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
        };
        tag_keys_ = cdx::tag_keys(text(expression_), header_.key_length, table);
        const bool numeric = tag_keys_.type != cdx::KeyType::character;
        keys_ = IndexKeys{
            .kind = numeric ? KeyKind::numeric : KeyKind::character,
            .key_length = static_cast<std::uint16_t>(numeric ? NUMERIC_KEY_SIZE
                                                             : header_.key_length - tag_keys_.prefix),
            .unique = header_.unique(),
            .expression = text(expression_),
            .encoding = tag_keys_.logical ? KeyEncoding::text : KeyEncoding::binary_numbers,
            .decimals = 0,
            .condition = text(condition_),
        };
        layout_.emplace(header_.key_length, tag_keys_.type, header_.unique(), reached);
    }
    const IndexKeys& keys() const { return keys_; }
    std::uint16_t stride() const { return static_cast<std::uint16_t>(header_.key_length + 8); }
    const EntryKeys* entry_keys() const { return nullptr; }
    void note_header(FindingSink&) const {}
    std::uint32_t root() const { return header_.root; }
    CheckWalk<cdx::CdxCheckLayout> walk(FindingSink& findings, LeafEntries* leaves) const {
        if (leaves) form_.emplace(tag_keys_, *leaves);
        finding_form_.emplace(tag_keys_, findings);
        return CheckWalk<cdx::CdxCheckLayout>(file_, *layout_, *finding_form_, leaves ? &*form_ : nullptr);
    }

private:
    IndexFile& file_;
    std::array<std::uint8_t, cdx::CDX_HEADER_SIZE> bytes_;
    cdx::CdxHeader header_;
    std::string expression_, condition_;  // as the table check reads them
    cdx::TagKeys tag_keys_;
    IndexKeys keys_{};
    std::optional<cdx::CdxCheckLayout> layout_;
    mutable std::optional<cdx::TableKeyForm> form_;
    mutable std::optional<cdx::FindingKeyForm> finding_form_;
};

// A compound file's tag directory and tags, or a single tag at offset 0.
class CdxFile {
public:
    using TagSide = CdxTagSide;

    explicit CdxFile(IndexFile& file) : file_(file) {}
    CdxFile(IndexFile& file, const CheckJob& job) : file_(file) { read_table(job); }

    bool read_header() {
        if (!read_tree_page<cdx::CDX_HEADER_SIZE>(file_, 0, header_bytes_)) return false;
        header_.emplace(cdx::decode_header(header_bytes_));
        if (cdx::header_fault(*header_)) return true;
        if (!header_->compound()) {
            tags_.push_back(cdx::TagPlace{.name = {}, .header = 0});
            return true;
        }
        reached_.assign(static_cast<std::size_t>(file_.stored_pages()), 0);
        DirectoryNodes report{&directory_nodes_};
        cdx::CdxPages<DirectoryNodes> pages(header_->key_length, cdx::KeyType::character, report, &tags_);
        TreeWalk<cdx::CdxPages<DirectoryNodes>> walk(file_, pages);
        const auto outcome = walk.walk(header_->root);
        if (outcome.stop) directory_stop_ = outcome.stop;
        mark(0, cdx::CDX_HEADER_SIZE);
        for (const std::uint32_t node : directory_nodes_) mark(node, cdx::CDX_NODE_SIZE);
        return true;
    }
    std::optional<FileKind> plainly_no_index() const {
        if (!cdx::header_fault(*header_)) return std::nullopt;
        return recognize_file(std::span<const std::uint8_t>(header_bytes_).first(PAGE_SIZE));
    }
    std::optional<std::string> refusal() const {
        const auto fault = cdx::header_fault(*header_);
        if (!fault) return std::nullopt;
        const FormatModule* like = format_the_bytes_look_like(header_bytes_);
        return std::string("not a FoxPro compact index: ") + std::string(*fault) + "; its bytes look like " +
               std::string(like ? like->title : "no index keyrake reads");
    }
    std::string rebuild(const CheckJob&) const { return " (REINDEX in FoxPro)"; }

    std::size_t tag_count() const { return tags_.size(); }
    std::string tag_name(std::size_t i) const {
        const auto name = cdx::tag_name_text(tags_[i]);
        return std::string(reinterpret_cast<const char*>(name.data()), name.size());
    }
    std::string tag_expression(std::size_t i) const {
        std::array<std::uint8_t, cdx::CDX_HEADER_SIZE> bytes;
        if (!read_tag_header(tags_[i].header, bytes)) return {};
        const auto text = cdx::decode_header(bytes).key_expression();
        return std::string(reinterpret_cast<const char*>(text.data()), text.size());
    }
    void note_file(FindingSink& findings) const {
        if (directory_stop_) findings.found(stop_finding(*directory_stop_));
    }
    bool tag(std::size_t i, FindingSink& findings, std::optional<TagSide>& side) const {
        const std::uint32_t at = tags_[i].header;
        std::array<std::uint8_t, cdx::CDX_HEADER_SIZE> bytes;
        // A header another tag (or the directory) already holds is no tag of its own.
        const bool taken = header_->compound() && at / PAGE_SIZE < reached_.size() && reached_[at / PAGE_SIZE] != 0;
        const bool read = !taken && read_tag_header(at, bytes);
        const auto fault = read ? cdx::header_fault(cdx::decode_header(bytes)) : std::nullopt;
        if (!read || fault) {
            Finding f;
            f.kind = FindingKind::tag_header;
            f.header = at;
            f.reason = taken ? "another tag or the tag directory holds those bytes"
                             : (!read ? "it lies past the end of the file" : std::string(*fault));
            findings.found(f);
            return false;
        }
        mark(at, cdx::CDX_HEADER_SIZE);
        ++tags_checked_;
        side.emplace(file_, bytes, table_ ? &*table_ : nullptr, header_->compound() ? &reached_ : nullptr);
        return true;
    }
    // The blocks no tree, tag header or directory node reaches, once every tag is walked.
    void after_tags(FindingSink& findings) const {
        if (!header_->compound() || tags_checked_ < tags_.size()) return;
        std::uint64_t unreached = 0;
        for (std::size_t b = 1; b < reached_.size(); ++b) unreached += reached_[b] == 0;
        if (unreached == 0) return;
        Finding f;
        f.kind = FindingKind::unreached_pages;
        f.count = static_cast<std::int64_t>(unreached);
        findings.found(f);
    }

private:
    bool read_tag_header(std::uint32_t at, std::array<std::uint8_t, cdx::CDX_HEADER_SIZE>& bytes) const {
        return at % cdx::CDX_NODE_SIZE == 0 && read_tree_page<cdx::CDX_HEADER_SIZE>(file_, at, bytes);
    }
    void mark(std::uint64_t offset, std::size_t size) const {
        for (std::uint64_t b = offset / PAGE_SIZE; b < (offset + size) / PAGE_SIZE && b < reached_.size(); ++b) {
            reached_[static_cast<std::size_t>(b)] = 1;
        }
    }
    // The table's fields, when the job names a table that reads as one: what
    // decides each tag's key type.
    void read_table(const CheckJob& job) {
        if (!job.table) return;
        TableSource* source = job.tables.open(*job.table);
        if (!source) return;
        std::array<std::uint8_t, table::PREFIX_SIZE> prefix;
        table::TableLayout layout;
        if (source->read(0, prefix) != prefix.size() || !table::decode_prefix(prefix, layout).empty()) return;
        std::vector<std::uint8_t> header(layout.header_length);
        const auto got = source->read(0, header);
        if (!got) return;
        header.resize(*got);
        if (!table::decode_fields(header, layout).empty()) return;
        table_ = std::move(layout);
    }

    IndexFile& file_;
    std::array<std::uint8_t, cdx::CDX_HEADER_SIZE> header_bytes_{};
    std::optional<cdx::CdxHeader> header_;
    std::vector<cdx::TagPlace> tags_;
    std::vector<std::uint32_t> directory_nodes_;
    std::optional<cdx::CdxStop> directory_stop_;
    std::optional<table::TableLayout> table_;
    mutable std::vector<std::uint8_t> reached_;
    mutable std::size_t tags_checked_ = 0;
};

// The file the first open gave, given again: the check that follows the
// look at the options opens the index too, and a pipe can be read only once.
class OpenedOnce final : public IndexFileSystem {
public:
    explicit OpenedOnce(IndexFileSystem& files) : files_(files) {}
    OpenResult open(std::string_view path) override {
        if (!opened_) opened_ = files_.open(path);
        return *opened_;
    }

private:
    IndexFileSystem& files_;
    std::optional<OpenResult> opened_;
};

// The compact bit of a .idx header's options, when the header can be read:
// the .idx extension covers both forms.
bool classic_idx(const CheckJob& job) {
    const OpenResult opened = job.indexes.open(job.index);
    std::array<std::uint8_t, cdx::CLASSIC_HEADER_SIZE> bytes;
    if (!opened.file || !read_tree_page<cdx::CLASSIC_HEADER_SIZE>(*opened.file, 0, bytes)) return false;
    return !cdx::compact_options(bytes[cdx::header_offset::options]);
}

int check_idx(const CheckJob& job) {
    OpenedOnce once(job.indexes);
    const CheckJob again{.json = job.json,
                         .index = job.index,
                         .table = job.table,
                         .tag = job.tag,
                         .indexes = once,
                         .tables = job.tables,
                         .out = job.out,
                         .trouble = job.trouble,
                         .watcher = job.watcher};
    return classic_idx(again) ? cdx::check_classic_idx(again) : check_tagged<CdxFile>(again);
}

}  // namespace

int check_cdx(const CheckJob& job) { return check_tagged<CdxFile>(job); }

const FormatCheck CDX_CHECK{.format = &CDX_FORMAT, .check = check_cdx};
const FormatCheck IDX_CHECK{.format = &IDX_FORMAT, .check = check_idx};

}  // namespace keyrake
