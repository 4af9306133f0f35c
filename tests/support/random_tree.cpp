#include "random_tree.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "expected_report.hpp"
#include "index_format/page.hpp"

namespace keyrake::testing {
namespace {

struct Node {
    std::vector<std::unique_ptr<Node>> children;  // empty for a leaf
    std::vector<Bytes> keys;
    std::vector<std::uint32_t> records;
    std::uint32_t page = 0;
};

struct Layout {
    std::uint16_t stride;
    unsigned max_keys;
};

Layout layout_for(const TreeShape& shape) {
    const unsigned key_size = shape.numeric ? 8u : shape.key_length;
    const auto stride = static_cast<std::uint16_t>((key_size + 8 + 3) / 4 * 4);
    // Room for the trailing pointer, and for the last entry's shown bytes.
    const unsigned shown = shape.numeric ? 16u : 18u;
    unsigned fit = std::min((PAGE_SIZE - 8u) / stride, (PAGE_SIZE - 4u - shown) / stride + 1u);
    if (shape.max_keys_per_page) fit = std::min(fit, shape.max_keys_per_page);
    return {stride, fit};
}

class TreeMaker {
public:
    TreeMaker(const TreeShape& shape, std::mt19937_64& random)
        : shape_(shape), random_(random), layout_(layout_for(shape)) {}

    std::unique_ptr<Node> make(unsigned level) {
        auto node = std::make_unique<Node>();
        const unsigned count = 1 + static_cast<unsigned>(random_() % layout_.max_keys);
        if (level == 1) {
            for (unsigned i = 0; i < count; ++i) {
                node->keys.push_back(next_key());
                node->records.push_back(1 + static_cast<std::uint32_t>(random_() % 100000));
            }
        } else {
            for (unsigned i = 0; i <= count; ++i) {
                node->children.push_back(make(level - 1));
                if (i < count) {  // the separator: the largest key on its left
                    node->keys.push_back(largest(*node->children.back()));
                    node->records.push_back(0);
                }
            }
        }
        ++pages_;
        return node;
    }

    std::uint32_t pages() const { return pages_; }
    std::uint32_t keys() const { return keys_; }

private:
    static const Bytes& largest(const Node& n) {
        return n.children.empty() ? n.keys.back() : largest(*n.children.back());
    }

    Bytes next_key() {
        ++keys_;
        if (shape_.numeric) {
            // Whole numbers in ascending order, with gaps; every one has an
            // exact seven-digit rendering.
            next_number_ += 1 + static_cast<double>(random_() % 50);
            return number_key(next_number_ * ((random_() % 4 == 0) ? -1.0 : 1.0));
        }
        static const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .-\n\x80\xe9\xff";
        Bytes key(shape_.key_length);
        for (auto& b : key) b = static_cast<std::uint8_t>(ALPHABET[random_() % (sizeof ALPHABET - 1)]);
        return key;
    }

    const TreeShape& shape_;
    std::mt19937_64& random_;
    Layout layout_;
    std::uint32_t pages_ = 0;
    std::uint32_t keys_ = 0;
    double next_number_ = 0;
};

void number_pages(Node& node, std::vector<std::uint32_t>& numbers, std::size_t& next) {
    node.page = numbers[next++];
    for (auto& child : node.children) number_pages(*child, numbers, next);
}

void lay_out(const Node& node, IndexBuilder& b, const TreeShape& shape, std::mt19937_64& random) {
    PageFields fields;
    for (std::size_t i = 0; i < node.keys.size(); ++i) {
        const std::uint32_t left = node.children.empty() ? 0 : node.children[i]->page;
        fields.entries.push_back({left, node.records[i], node.keys[i]});
    }
    fields.right_page = node.children.empty() ? 0 : node.children.back()->page;
    b.page(node.page, fields);
    const std::uint64_t base = std::uint64_t{node.page} * PAGE_SIZE;
    if (shape.stale_tails) {
        const std::uint64_t end = 4 + node.keys.size() * b.stride() + 4;
        Bytes junk(PAGE_SIZE - end);
        for (auto& c : junk) c = static_cast<std::uint8_t>('a' + random() % 26);
        b.poke(base + end, junk);
    }
    for (const auto& child : node.children) lay_out(*child, b, shape, random);
}

// What the walk shows of a key: read back from the page bytes, the way the
// format defines it, independently of the tool.
std::string shown_key(const Bytes& file, std::uint64_t at, bool numeric) {
    if (numeric) {
        std::uint64_t bits = 0;
        for (int i = 7; i >= 0; --i) bits = (bits << 8) | file[at + static_cast<std::uint64_t>(i)];
        double value;
        std::memcpy(&value, &bits, 8);
        char text[32];
        std::snprintf(text, sizeof text, "%.6e", value);  // exact for these whole numbers
        std::string s = text;
        const std::size_t e = s.find('e');
        const std::string digits = s.substr(e + 2);
        return s.substr(0, e + 2) + std::string(3 - digits.size(), '0') + digits;
    }
    std::string key;
    for (std::uint64_t i = 0; i < 10 && file[at + i] != 0; ++i) {
        key += static_cast<char>(file[at + i]);
    }
    return key;
}

void expected_walk(const Node& node, const Bytes& file, std::uint16_t stride, bool numeric,
                   std::string& out) {
    std::string entries;
    const std::uint64_t base = std::uint64_t{node.page} * PAGE_SIZE;
    for (std::size_t i = 0; i < node.keys.size(); ++i) {
        const std::uint32_t left = node.children.empty() ? 0 : node.children[i]->page;
        entries += entry_text(left, node.records[i], shown_key(file, base + 4 + i * stride + 8, numeric));
    }
    const std::uint32_t right = node.children.empty() ? 0u : node.children.back()->page;
    out += crlf(page_text(node.page, static_cast<std::uint32_t>(node.keys.size()), entries, right));
    for (const auto& child : node.children) expected_walk(*child, file, stride, numeric, out);
}

}  // namespace

BuiltTree build_random_tree(const TreeShape& shape, std::mt19937_64& random) {
    TreeMaker maker(shape, random);
    std::unique_ptr<Node> root = maker.make(shape.levels);

    std::vector<std::uint32_t> numbers(maker.pages());
    for (std::uint32_t i = 0; i < numbers.size(); ++i) numbers[i] = i + 1;
    if (shape.shuffle_pages) std::shuffle(numbers.begin(), numbers.end(), random);
    std::size_t next = 0;
    number_pages(*root, numbers, next);

    const Layout layout = layout_for(shape);
    IndexBuilder b({.root_page = root->page,
                    .total_pages = maker.pages() + 1,
                    .key_length = shape.numeric ? std::uint16_t{8} : shape.key_length,
                    .max_keys = static_cast<std::uint16_t>((PAGE_SIZE - 4) / layout.stride),
                    .key_type = shape.numeric ? std::uint16_t{1} : std::uint16_t{0},
                    .key_record_size = layout.stride,
                    .key_expression = shape.numeric ? "AMOUNT " : "NAME "});
    lay_out(*root, b, shape, random);

    BuiltTree tree{b.bytes(), {}, maker.pages(), maker.keys()};
    expected_walk(*root, tree.bytes, layout.stride, shape.numeric, tree.walk);
    return tree;
}

}  // namespace keyrake::testing
