#include "formats/mdx/mdx_check_entry.hpp"

#include <array>
#include <bit>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "formats/format_table.hpp"
#include "formats/mdx/mdx_check.hpp"
#include "formats/mdx/mdx_dump.hpp"
#include "formats/mdx/mdx_header.hpp"
#include "formats/mdx/mdx_module.hpp"
#include "index_check/check_index.hpp"
#include "index_format/byte_order.hpp"

namespace keyrake {
namespace {

using namespace check;

void put_u64(std::array<std::uint8_t, 8>& bytes, std::uint64_t value) {
    for (std::size_t i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::string text_of(std::span<const std::uint8_t> bytes) { return std::string(bytes.begin(), bytes.end()); }

// Numeric keys on their way to the record checks: the BCD as the 8-byte
// little-endian double the table's numbers are compared as.
class BcdAsDouble final : public LeafEntries {
public:
    explicit BcdAsDouble(LeafEntries& next) : next_(next) {}
    void leaf_entry(std::uint32_t page, std::uint32_t entry, std::uint32_t record,
                    std::span<const std::uint8_t> key) override {
        std::array<std::uint8_t, 8> bytes{};
        if (const auto number = mdx::decode_bcd(key)) {
            put_u64(bytes, std::bit_cast<std::uint64_t>(mdx::bcd_value(*number)));
        } else {
            // No number: a NaN, which equals no table value.
            put_u64(bytes, 0x7FF8000000000000u);
        }
        next_.leaf_entry(page, entry, record, bytes);
    }

private:
    LeafEntries& next_;
};

// What the check needs of one tag's tree.
template <std::size_t Size>
class MdxTagSide {
public:
    MdxTagSide(IndexFile& file, const mdx::TagHeader& tag, mdx::ReachedBlocks& shared)
        : file_(file), tag_(tag), layout_(tag_, shared) {
        const bool number = tag_.key_type == 'N' || tag_.key_type == 'D';
        keys_ = IndexKeys{
            .kind = number ? KeyKind::numeric : KeyKind::character,
            .key_length = number ? std::uint16_t{8} : tag_.key_length,
            .unique = tag_.is_unique(),
            .expression = mdx::area_text(tag_.expression),
            .encoding = KeyEncoding::binary_numbers,
            .decimals = 0,
            .condition = {},
        };
    }
    MdxTagSide(const MdxTagSide&) = delete;

    const IndexKeys& keys() const { return keys_; }
    std::uint16_t stride() const { return static_cast<std::uint16_t>(tag_.item_length + 4); }
    const EntryKeys* entry_keys() const { return nullptr; }
    void note_header(FindingSink&) const {}
    std::uint32_t root() const { return tag_.root; }
    CheckWalk<mdx::MdxCheckLayout<Size>> walk(FindingSink& findings, LeafEntries* leaves) const {
        if (leaves && tag_.key_type == 'N') {
            numbers_.emplace(*leaves);
            leaves = &*numbers_;
        }
        return CheckWalk<mdx::MdxCheckLayout<Size>>(file_, layout_, findings, leaves);
    }

private:
    IndexFile& file_;
    mdx::TagHeader tag_;
    mdx::MdxCheckLayout<Size> layout_;
    IndexKeys keys_{};
    mutable std::optional<BcdAsDouble> numbers_;
};

// What the check needs of the file: its header, its tag table, each tag.
template <std::size_t Size>
class MdxFileSide {
public:
    using TagSide = MdxTagSide<Size>;

    explicit MdxFileSide(IndexFile& file) : file_(file) {}
    bool read_header() {
        pages_ = mdx::read_head(file_, head_);
        if (pages_ == 0) return false;
        header_ = mdx::decode_file_header(head_);
        if (!mdx::header_fault(*header_) && pages_ * mdx::MDX_PAGE < mdx::HEAD_BYTES) return false;
        entries_ = mdx::tag_entries(head_, *header_);
        shared_.block_pages = header_->block_pages == 0 ? 1 : header_->block_pages;
        shared_.reached.assign(static_cast<std::size_t>(shared_.mapped(file_)), false);
        if (!shared_.reached.empty()) shared_.reached[0] = true;
        return true;
    }
    std::optional<FileKind> plainly_no_index() const {
        if (!mdx::header_fault(*header_)) return std::nullopt;
        return recognize_file(std::span<const std::uint8_t>(head_).first(PAGE_SIZE));
    }
    std::optional<std::string> refusal() const {
        std::optional<std::string_view> fault = mdx::header_fault(*header_);
        if (!fault && header_->block_bytes != Size) fault = "its blocks are not 1024 bytes, the only size the check reads";
        if (!fault) return std::nullopt;
        const FormatModule* like = format_the_bytes_look_like(std::span<const std::uint8_t>(head_).first(pages_ * mdx::MDX_PAGE));
        return std::string("not a dBASE IV .mdx index: ") + std::string(*fault) + "; its bytes look like " +
               std::string(like ? like->title : "no index keyrake reads");
    }
    std::string rebuild(const CheckJob&) const { return " (REINDEX in dBASE IV)"; }

    std::size_t tag_count() const { return entries_.size(); }
    std::string tag_name(std::size_t i) const { return text_of(mdx::name_text(entries_[i].name)); }
    std::string tag_expression(std::size_t i) const {
        const auto tag = read_tag(i);
        return tag ? text_of(mdx::area_text(tag->expression)) : std::string();
    }
    void note_file(FindingSink& findings) const { mdx::note_tag_threads(entries_, findings); }
    // The pages no tag reaches, once every tag is walked: the file's, no tag's.
    void after_tags(FindingSink& findings) const {
        if (!shared_.all_tags) return;
        const std::uint64_t pages = shared_.unreached_pages();
        if (pages == 0) return;
        Finding f;
        f.kind = FindingKind::unreached_pages;
        f.count = static_cast<std::int64_t>(pages);
        findings.found(f);
    }

    bool tag(std::size_t i, FindingSink& findings, std::optional<TagSide>& side) const {
        const std::uint32_t page = entries_[i].header_page;
        const auto tag = read_tag(i);
        if (!tag) {
            Finding f;
            f.kind = FindingKind::page_unreadable;
            f.page = page;
            findings.found(f);
            shared_.all_tags = false;
            return false;
        }
        if (mdx::tag_header_fault(*tag, *header_)) {
            Finding f;
            f.kind = FindingKind::key_length;
            f.header = tag->key_length;
            f.expected = tag->item_length;
            findings.found(f);
            shared_.all_tags = false;
            return false;
        }
        shared_.mark(page);
        side.emplace(file_, *tag, shared_);
        return true;
    }

private:
    std::optional<mdx::TagHeader> read_tag(std::size_t i) const {
        const std::uint32_t page = entries_[i].header_page;
        if (!file_.read_block(std::uint64_t{page} * mdx::MDX_PAGE, tag_bytes_)) return std::nullopt;
        // The expression is a view of the bytes: each tag keeps its own copy.
        tag_copies_.emplace_back(tag_bytes_);
        return mdx::decode_tag_header(tag_copies_.back());
    }

    IndexFile& file_;
    std::array<std::uint8_t, mdx::HEAD_BYTES> head_{};
    std::size_t pages_ = 0;
    std::optional<mdx::MdxFileHeader> header_;
    std::vector<mdx::TagEntry> entries_;
    mutable mdx::ReachedBlocks shared_;
    mutable std::array<std::uint8_t, mdx::TAG_HEADER_BYTES> tag_bytes_{};
    mutable std::deque<std::array<std::uint8_t, mdx::TAG_HEADER_BYTES>> tag_copies_;
};

// The check walks blocks of 1024 bytes, dBASE IV's default and the only
// size seen in real files; the file is opened once, so a piped index is
// checked too, and a file of other blocks is refused in words.
int check_mdx(const CheckJob& job) { return check_tagged<MdxFileSide<1024>>(job); }

}  // namespace

const FormatCheck MDX_CHECK{.format = &MDX_FORMAT, .check = check_mdx};

}  // namespace keyrake
