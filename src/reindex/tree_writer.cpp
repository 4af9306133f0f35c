#include "reindex/tree_writer.hpp"

#include <algorithm>
#include <cstring>

namespace keyrake::reindex {
namespace {

constexpr std::uint16_t NUMERIC_KEY_TYPE = 1;
// dBASE III leaves byte 9 zero; dBASE IV and 5 put the key's type letter
// there, and readers of their kind (TDbf among them) search an index only
// when they find it. dBASE III does not read it.
constexpr std::size_t KEY_TYPE_LETTER = 9;

void put_u16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

void put_u32(std::uint8_t* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

class MemorySink final : public PageSink {
public:
    explicit MemorySink(std::vector<std::uint8_t>& bytes) : bytes_(bytes) {}
    bool write_page(std::uint32_t number, const Page& page) override {
        const std::size_t end = (static_cast<std::size_t>(number) + 1) * PAGE_SIZE;
        if (bytes_.size() < end) bytes_.resize(end);
        std::copy(page.begin(), page.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(end - PAGE_SIZE));
        return true;
    }

private:
    std::vector<std::uint8_t>& bytes_;
};

}  // namespace

Page header_page(const KeyShape& shape, const HeaderText& text, std::uint32_t root, std::uint32_t total_pages) {
    Page page{};
    put_u32(&page[0], root);
    put_u32(&page[4], total_pages);
    page[KEY_TYPE_LETTER] = shape.numeric ? 'N' : 'C';
    put_u16(&page[12], shape.key_length);
    put_u16(&page[14], shape.max_keys);
    put_u16(&page[16], shape.numeric ? NUMERIC_KEY_TYPE : 0);
    put_u16(&page[18], shape.entry_size);
    page[23] = text.unique;
    const std::size_t size = std::min(text.expression.size(), MOST_EXPRESSION_BYTES);
    std::copy_n(text.expression.begin(), size, page.begin() + 24);
    return page;
}

TreeWriter::TreeWriter(const KeyShape& shape, PageSink& sink)
    : shape_(shape), sink_(sink), levels_(1), last_key_(shape.key_length) {}

void TreeWriter::put_entry(Level& level, std::uint32_t left, std::uint32_t record,
                           std::span<const std::uint8_t> key) {
    std::uint8_t* at = &level.page[4 + static_cast<std::size_t>(level.count) * shape_.entry_size];
    put_u32(at, left);
    put_u32(at + 4, record);
    std::copy_n(key.begin(), std::min<std::size_t>(key.size(), shape_.key_length), at + 8);
    ++level.count;
}

// Writes the page open at `level` under the next number, and hands it to
// the level above with the last key under it.
bool TreeWriter::complete(std::size_t level, std::span<const std::uint8_t> last_key) {
    if (next_page_ == UINT32_MAX) return false;
    const std::uint32_t number = next_page_++;
    Level& done = levels_[level];
    put_u32(&done.page[0], done.count);
    if (!sink_.write_page(number, done.page)) return false;
    done.page.fill(0);
    done.count = 0;
    done.completed_any = true;
    root_ = number;
    return push(level + 1, number, last_key);
}

// A completed page of the level below, for the page open at `level`: an
// entry while there is room, else the pointer after the last entry, which
// completes the page.
bool TreeWriter::push(std::size_t level, std::uint32_t child, std::span<const std::uint8_t> key) {
    if (level == levels_.size()) return true;  // the top so far: nothing above yet
    Level& open = levels_[level];
    if (open.count < shape_.max_keys) {
        put_entry(open, child, 0, key);
        return true;
    }
    put_u32(&open.page[4 + static_cast<std::size_t>(open.count) * shape_.entry_size], child);
    if (level + 1 == levels_.size()) levels_.emplace_back();
    // The entries above hold copies of the key, so it may be passed on.
    return complete(level, key);
}

bool TreeWriter::add(std::span<const std::uint8_t> key, std::uint32_t record) {
    Level& leaf = levels_[0];
    if (leaf.count == shape_.max_keys) {
        if (levels_.size() == 1) levels_.emplace_back();
        if (!complete(0, last_key_)) return false;
    }
    put_entry(levels_[0], 0, record, key);
    std::copy_n(key.begin(), std::min<std::size_t>(key.size(), shape_.key_length), last_key_.begin());
    ++keys_;
    return true;
}

bool TreeWriter::finish(const HeaderText& text) {
    // The leaf in hand (an empty root when there are no keys), then each
    // level's open page: its last entry becomes the pointer after the others.
    if (levels_[0].count > 0 || !levels_[0].completed_any) {
        const bool top = levels_.size() == 1;
        if (!complete(0, last_key_)) return false;
        if (top) levels_.resize(1);
    }
    for (std::size_t level = 1; level < levels_.size(); ++level) {
        Level& open = levels_[level];
        if (open.count == 0) continue;
        const bool top = level + 1 == levels_.size();
        if (top && !open.completed_any && open.count == 1) break;  // its one child is the root
        // The last entry's page becomes the pointer after the others.
        --open.count;
        std::uint8_t* last = &open.page[4 + static_cast<std::size_t>(open.count) * shape_.entry_size];
        std::vector<std::uint8_t> key(last + 8, last + 8 + shape_.key_length);
        std::fill(last + 4, last + shape_.entry_size, std::uint8_t{0});
        if (top) levels_.emplace_back();
        if (!complete(level, key)) return false;
    }
    return sink_.write_page(0, header_page(shape_, text, root_, next_page_));
}

std::vector<std::uint8_t> index_bytes(const KeyShape& shape, const HeaderText& text,
                                      std::span<const SortedEntry> entries) {
    std::vector<std::uint8_t> bytes;
    MemorySink sink(bytes);
    TreeWriter writer(shape, sink);
    for (const SortedEntry& entry : entries) writer.add(entry.key, entry.record);
    writer.finish(text);
    return bytes;
}

}  // namespace keyrake::reindex
