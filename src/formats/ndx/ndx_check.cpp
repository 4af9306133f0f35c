#include "formats/ndx/ndx_check.hpp"

#include <array>
#include <optional>
#include <string>

#include "index_check/advice.hpp"
#include "index_check/check_index.hpp"
#include "index_check/entry_keys.hpp"
#include "index_check/header_notes.hpp"
#include "formats/ndx/ndx_check_layout.hpp"
#include "formats/ndx/ndx_module.hpp"
#include "index_check/key_order.hpp"
#include "index_format/index_header.hpp"

namespace keyrake {
namespace {

using namespace check;

// What the check needs of an .ndx index.
class NdxSide {
public:
    explicit NdxSide(IndexFile& file) : file_(file) {}
    bool read_header() {
        if (!file_.read_block(0, header_page_)) return false;
        header_ = decode_header(header_page_);
        keys_ = index_keys(*header_);
        entry_keys_.emplace(file_, header_->entry_stride(), keys_.kind, keys_.key_length);
        layout_.emplace(*header_);
        return true;
    }
    // A file whose header page names a root page it does not hold, and whose
    // bytes are plainly of another format, is no index. A damaged index whose
    // root can be read is checked whatever its header looks like.
    std::optional<FileKind> plainly_no_index() const {
        std::array<std::uint8_t, PAGE_SIZE> root;
        if (file_.read_block(page_offset(header_->root_page), root)) return std::nullopt;
        return recognize_file(header_page_);
    }
    std::optional<std::string> refusal() const { return std::nullopt; }
    // keyrake-reindex writes .ndx indexes as dBASE's INDEX ON does.
    std::string rebuild(const CheckJob& job) const { return reindex_command(job.index, job.table); }
    const IndexKeys& keys() const { return keys_; }
    std::uint16_t stride() const { return header_->entry_stride(); }
    const EntryKeys* entry_keys() const { return &*entry_keys_; }
    // The file's size counts its pages, not the data it stores: a sparse
    // copy of an index checks as the dense one does.
    void note_header(FindingSink& findings) const { check::note_header(*header_, file_.file_pages(), findings); }
    std::uint32_t root() const { return header_->root_page; }
    CheckWalk<NdxCheckLayout> walk(FindingSink& findings, LeafEntries* leaves) const {
        return CheckWalk<NdxCheckLayout>(file_, *layout_, findings, leaves);
    }

private:
    IndexFile& file_;
    std::array<std::uint8_t, PAGE_SIZE> header_page_;
    std::optional<IndexHeader> header_;
    IndexKeys keys_{};
    std::optional<EntryKeys> entry_keys_;
    std::optional<NdxCheckLayout> layout_;
};

}  // namespace

int check_ndx(const CheckJob& job) { return check_index<NdxSide>(job); }

const FormatCheck NDX_CHECK{.format = &NDX_FORMAT, .check = check_ndx};

}  // namespace keyrake
