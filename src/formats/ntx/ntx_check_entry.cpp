#include "formats/ntx/ntx_check_entry.hpp"

#include <array>
#include <optional>
#include <string>

#include "formats/format_table.hpp"
#include "formats/ntx/ntx_check.hpp"
#include "formats/ntx/ntx_header.hpp"
#include "formats/ntx/ntx_module.hpp"
#include "index_check/check_index.hpp"
#include "page_walk/tree_walk.hpp"

namespace keyrake {
namespace {

using namespace check;

// What the check needs of a Clipper .ntx index.
class NtxSide {
public:
    explicit NtxSide(IndexFile& file) : file_(file) {}
    bool read_header() {
        if (!read_tree_page<ntx::NTX_PAGE_SIZE>(file_, 0, header_page_)) return false;
        header_ = ntx::decode_header(header_page_);
        keys_ = IndexKeys{
            .kind = KeyKind::character,
            .key_length = header_->key_length,
            .unique = header_->unique != 0,
            .expression = ntx::area_text(header_->key_expression),
            .encoding = KeyEncoding::text,
            .decimals = header_->key_decimals,
            .condition = ntx::area_text(header_->for_expression),
        };
        layout_.emplace(*header_);
        return true;
    }
    // Header fields no .ntx can have, in bytes plainly of another format.
    std::optional<FileKind> plainly_no_index() const {
        if (!ntx::header_fault(*header_)) return std::nullopt;
        return recognize_file(std::span<const std::uint8_t>(header_page_).first(PAGE_SIZE));
    }
    std::string rebuild(const CheckJob&) const { return " (REINDEX in Clipper)"; }
    std::optional<std::string> refusal() const {
        const auto fault = ntx::header_fault(*header_);
        if (!fault) return std::nullopt;
        const FormatModule* like = format_the_bytes_look_like(header_page_);
        return std::string("not a Clipper .ntx index: ") + std::string(*fault) + "; its bytes look like " +
               std::string(like ? like->title : "no index keyrake reads");
    }
    const IndexKeys& keys() const { return keys_; }
    std::uint16_t stride() const { return header_->item_size; }
    const EntryKeys* entry_keys() const { return nullptr; }
    void note_header(FindingSink& findings) const { ntx::note_ntx_header(*header_, findings); }
    std::uint32_t root() const { return header_->root; }
    CheckWalk<ntx::NtxCheckLayout> walk(FindingSink& findings, LeafEntries* leaves) const {
        return CheckWalk<ntx::NtxCheckLayout>(file_, *layout_, findings, leaves);
    }

private:
    IndexFile& file_;
    std::array<std::uint8_t, ntx::NTX_PAGE_SIZE> header_page_;
    std::optional<ntx::NtxHeader> header_;
    IndexKeys keys_{};
    std::optional<ntx::NtxCheckLayout> layout_;
};

}  // namespace

int check_ntx(const CheckJob& job) { return check_index<NtxSide>(job); }

const FormatCheck NTX_CHECK{.format = &NTX_FORMAT, .check = check_ntx};

}  // namespace keyrake
