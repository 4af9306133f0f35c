#include "formats/nsx/nsx_check_entry.hpp"

#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "formats/format_table.hpp"
#include "formats/nsx/nsx_check.hpp"
#include "formats/nsx/nsx_header.hpp"
#include "formats/nsx/nsx_keys.hpp"
#include "formats/nsx/nsx_module.hpp"
#include "index_check/check_index.hpp"
#include "page_walk/tree_walk.hpp"

namespace keyrake {
namespace {

using namespace check;

std::string text_of(std::span<const std::uint8_t> bytes) {
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The key expression as the check evaluates it. SCI's DATETOSTR(d) gives
// DTOS(d): every key of the tags that use it is DTOS's text.
std::string evaluated_expression(std::string text) {
    static constexpr std::string_view NAME = "DATETOSTR(";
    for (std::size_t at = 0; at + NAME.size() <= text.size(); ++at) {
        bool same = true;
        for (std::size_t k = 0; k < NAME.size() && same; ++k) {
            const char c = text[at + k];
            same = (c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c) == NAME[k];
        }
        const bool starts_word = at == 0 || !(std::isalnum(static_cast<unsigned char>(text[at - 1])) || text[at - 1] == '_');
        if (same && starts_word) text.replace(at, NAME.size(), "DTOS(");
    }
    return text;
}

// Leaf keys on their way to the record checks: numbers and dates from
// their ordered big-endian form to the little-endian double the checks read.
class TableKeys final : public LeafEntries {
public:
    TableKeys(LeafEntries& next, nsx::KeyType type) : next_(next), type_(type) {}
    void leaf_entry(std::uint32_t page, std::uint32_t entry, std::uint32_t record,
                    std::span<const std::uint8_t> key) override {
        if (!nsx::binary_key(type_) || key.size() != nsx::ORDERED_DOUBLE_SIZE) {
            next_.leaf_entry(page, entry, record, key);
            return;
        }
        const std::uint64_t bits = nsx::ordered_double_bits(key);
        std::array<std::uint8_t, nsx::ORDERED_DOUBLE_SIZE> le;
        for (std::size_t i = 0; i < le.size(); ++i) le[i] = static_cast<std::uint8_t>(bits >> (8 * i));
        next_.leaf_entry(page, entry, record, le);
    }

private:
    LeafEntries& next_;
    nsx::KeyType type_;
};

// One tag's tree.
class NsxTag {
public:
    NsxTag(IndexFile& file, std::span<const std::uint8_t, nsx::NSX_PAGE_SIZE> page, nsx::FilePages* pages)
        : file_(file), page_(page.begin(), page.end()),
          header_(nsx::decode_tag_header(nsx::NsxPageBytes(page_.data(), nsx::NSX_PAGE_SIZE))),
          expression_(evaluated_expression(text_of(nsx::area_text(header_.key_expression)))),
          layout_(header_, pages) {
        const nsx::KeyType type = header_.type();
        const bool binary = nsx::binary_key(type);
        keys_ = IndexKeys{
            .kind = binary ? KeyKind::numeric : KeyKind::character,
            .key_length = binary ? std::uint16_t{8} : header_.key_size,
            .unique = header_.unique != 0,
            .expression = std::span(reinterpret_cast<const std::uint8_t*>(expression_.data()), expression_.size()),
            // Logical keys are the text T or F.
            .encoding = type == nsx::KeyType::logical ? KeyEncoding::text : KeyEncoding::binary_numbers,
            .decimals = 0,
            .condition = nsx::area_text(header_.for_expression),
        };
    }
    NsxTag(const NsxTag&) = delete;
    NsxTag& operator=(const NsxTag&) = delete;

    const IndexKeys& keys() const { return keys_; }
    std::uint16_t stride() const { return static_cast<std::uint16_t>(header_.key_size + 8); }
    const EntryKeys* entry_keys() const { return nullptr; }
    void note_header(FindingSink&) const {}
    std::uint32_t root() const { return header_.root; }
    CheckWalk<nsx::NsxCheckLayout> walk(FindingSink& findings, LeafEntries* leaves) const {
        if (leaves) table_keys_.emplace(*leaves, header_.type());
        return CheckWalk<nsx::NsxCheckLayout>(file_, layout_, findings, leaves ? &*table_keys_ : nullptr);
    }

private:
    IndexFile& file_;
    std::vector<std::uint8_t> page_;
    nsx::NsxTagHeader header_;
    std::string expression_;
    IndexKeys keys_{};
    nsx::NsxCheckLayout layout_;
    mutable std::optional<TableKeys> table_keys_;
};

// The file: its root header and tag list.
class NsxFile {
public:
    explicit NsxFile(IndexFile& file) : file_(file) {}
    bool read_header() {
        if (!read_tree_page<nsx::NSX_PAGE_SIZE>(file_, 0, page_)) return false;
        header_ = nsx::decode_root_header(page_);
        return true;
    }
    std::optional<FileKind> plainly_no_index() const {
        if (!nsx::root_header_fault(*header_)) return std::nullopt;
        return recognize_file(std::span<const std::uint8_t>(page_).first(PAGE_SIZE));
    }
    std::string rebuild(const CheckJob&) const { return " (INDEX ON again with the DBFNSX driver in Harbour)"; }
    std::optional<std::string> refusal() const {
        const auto fault = nsx::root_header_fault(*header_);
        if (!fault) return std::nullopt;
        const FormatModule* like = format_the_bytes_look_like(page_);
        return std::string("not a SIx .nsx index: ") + std::string(*fault) + "; its bytes look like " +
               std::string(like ? like->title : "no index keyrake reads");
    }

    std::size_t tag_count() const { return header_->tags_listed(); }
    std::string tag_name(std::size_t i) const { return text_of(nsx::area_text(header_->tag(i).name)); }
    std::string tag_expression(std::size_t i) const {
        std::array<std::uint8_t, nsx::NSX_PAGE_SIZE> page;
        if (!tag_page(i, page)) return {};
        return text_of(nsx::area_text(nsx::decode_tag_header(page).key_expression));
    }

    // The header's file size, and where the tag list points.
    void note_file(FindingSink& findings) const {
        const std::uint64_t size = file_.file_pages() * PAGE_SIZE;
        if (header_->file_size != size) {
            Finding f;
            f.kind = FindingKind::file_size;
            f.header = header_->file_size;
            f.file = size;
            findings.found(f);
        }
        const auto mapped = static_cast<std::size_t>(file_.stored_pages() / (nsx::NSX_PAGE_SIZE / PAGE_SIZE));
        pages_.headers.assign(mapped, false);
        if (mapped > 0) pages_.headers[0] = true;
        for (std::size_t i = 0; i < tag_count(); ++i) {
            const std::uint32_t at = header_->tag(i).header;
            if (at % nsx::NSX_PAGE_SIZE == 0 && at / nsx::NSX_PAGE_SIZE < mapped) pages_.headers[at / nsx::NSX_PAGE_SIZE] = true;
        }
        // Whether a tag's tree reaches the free page only every tag's walk
        // tells; that it is a page of the file, and no header, the header does.
        if (has_free_page() && !free_page_index()) tell_free_page(findings);
    }

    // Once every tag is walked: the free page, which no tag's tree may
    // reach, and the pages no tag reaches, neither headers nor the free page.
    void after_tags(FindingSink& findings) const {
        const std::optional<std::size_t> free = free_page_index();
        const bool free_reached = free && *free < pages_.reached.size() && pages_.reached[*free];
        if (free_reached) tell_free_page(findings);
        std::int64_t unreached = 0;
        for (std::size_t i = 1; i < pages_.headers.size(); ++i) {
            const bool reached = i < pages_.reached.size() && pages_.reached[i];
            if (!reached && !pages_.headers[i] && i != free) ++unreached;
        }
        if (unreached > 0) {
            Finding f;
            f.kind = FindingKind::unreached_pages;
            f.count = unreached;
            findings.found(f);
        }
    }

    using TagSide = NsxTag;
    bool tag(std::size_t i, FindingSink& findings, std::optional<TagSide>& side) const {
        std::array<std::uint8_t, nsx::NSX_PAGE_SIZE> page;
        const std::uint32_t at = header_->tag(i).header;
        std::optional<std::string_view> why;
        if (at == 0 || at % nsx::NSX_PAGE_SIZE != 0) {
            why = "not where a page starts";
        } else if (!tag_page(i, page)) {
            why = "past the end of the file";
        } else {
            why = nsx::tag_header_fault(nsx::decode_tag_header(page));
        }
        const std::uint32_t root = why ? 0 : nsx::decode_tag_header(page).root;
        if (!why && pages_.taken(root / nsx::NSX_PAGE_SIZE)) {
            // The tag's root is a header or another tag's page: its tree is not its own.
            Finding f;
            f.kind = FindingKind::page_shared;
            f.page = at;
            f.child = root;
            findings.found(f);
            return false;
        }
        if (why) {
            Finding f;
            f.kind = FindingKind::tag_header;
            f.header = at;
            f.reason = std::string(*why);
            findings.found(f);
            return false;
        }
        side.emplace(file_, page, &pages_);
        return true;
    }

private:
    bool has_free_page() const { return header_->free_page != nsx::NO_FREE_PAGE; }
    // The free page's index when it is a page of the file and no header's.
    std::optional<std::size_t> free_page_index() const {
        const std::uint32_t free = header_->free_page;
        if (!has_free_page() || free % nsx::NSX_PAGE_SIZE != 0) return std::nullopt;
        const std::size_t i = free / nsx::NSX_PAGE_SIZE;
        if (i >= pages_.headers.size() || pages_.headers[i]) return std::nullopt;
        return i;
    }
    void tell_free_page(FindingSink& findings) const {
        Finding f;
        f.kind = FindingKind::free_page;
        f.page = header_->free_page;
        findings.found(f);
    }

    bool tag_page(std::size_t i, std::span<std::uint8_t, nsx::NSX_PAGE_SIZE> page) const {
        const std::uint32_t at = header_->tag(i).header;
        return at != 0 && at % nsx::NSX_PAGE_SIZE == 0 && read_tree_page<nsx::NSX_PAGE_SIZE>(file_, at, page);
    }

    IndexFile& file_;
    std::array<std::uint8_t, nsx::NSX_PAGE_SIZE> page_{};
    std::optional<nsx::NsxRootHeader> header_;
    mutable nsx::FilePages pages_;
};

}  // namespace

int check_nsx(const CheckJob& job) { return check_tagged<NsxFile>(job); }

const FormatCheck NSX_CHECK{.format = &NSX_FORMAT, .check = check_nsx};

}  // namespace keyrake
