// How the one tree walk reads and tells a node of a FoxPro compact index:
// its head, then an interior node's entries (key, record, child) or a
// leaf's head and its entries rebuilt. A node whose entries cannot be read
// stops the walk there, with the entries told up to that point. In the tag
// directory, leaf entries name tags: they are told as such and collected.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "formats/cdx/cdx_header.hpp"
#include "formats/cdx/cdx_keys.hpp"
#include "formats/cdx/cdx_leaf_decode.hpp"
#include "formats/cdx/cdx_node.hpp"
#include "formats/cdx/cdx_report.hpp"
#include "page_walk/tree_walk.hpp"

namespace keyrake::cdx {

// A tag the directory names: its blank-filled name and its header's offset.
struct TagPlace {
    std::array<std::uint8_t, TAG_NAME_LENGTH> name;
    std::uint32_t header;
};

// Interior nodes of the shortest keys (one byte) hold the most children.
inline constexpr std::uint32_t MOST_CHILDREN = (CDX_NODE_SIZE - node_offset::interior_entries) / 9;

template <typename Report>
class CdxPages {
public:
    using Stop = CdxStop;
    static constexpr std::size_t page_size = CDX_NODE_SIZE;
    static constexpr std::uint32_t most_children = MOST_CHILDREN;
    using Children = TreeChildren<most_children>;

    // `tags`: where a directory's entries go; null for a tag's tree.
    // `visits`: the nodes the walks of one file may still visit, all its
    // trees together (null: this walk alone, as many as the file stores),
    // so that tags that share their trees cannot multiply the report.
    CdxPages(std::uint16_t key_length, KeyType type, Report& report, std::vector<TagPlace>* tags,
             std::uint64_t* visits = nullptr)
        : key_length_(key_length), type_(type), report_(report), tags_(tags), visits_(visits), leaf_keys_(key_length) {}

    std::uint64_t offset(std::uint32_t page) const { return page; }
    std::uint64_t visits_allowed(std::uint64_t stored_blocks) const {
        return visits_ ? std::min(*visits_, stored_blocks) : stored_blocks;
    }
    bool failed() const { return report_.failed(); }

    std::optional<CdxStopReason> tell(CdxNodeBytes bytes, std::uint32_t page, unsigned depth, Children& children) {
        const CdxNode node(bytes);
        // A report that draws the tree hears each node's level first; the text has no use for it.
        if constexpr (requires { report_.node_depth(depth); }) report_.node_depth(depth);
        if (visits_ && *visits_ > 0) --*visits_;
        // A report that takes whole entries in one print (its text goes out
        // in blocks) is told a tag's nodes through its *_in_blocks events:
        // the same lines. The directory's few entries go line by line.
        if constexpr (requires { report_.takes_in_blocks(key_length_, type_); }) {
            if (!tags_ && report_.takes_in_blocks(key_length_, type_)) return tell_node<true>(node, page, children);
        }
        return tell_node<false>(node, page, children);
    }

private:
    template <bool InBlocks>
    std::optional<CdxStopReason> tell_node(const CdxNode& node, std::uint32_t page, Children& children) {
        if constexpr (InBlocks) {
            report_.node_head_in_blocks(page, node);
        } else {
            report_.node_head(page, node);
        }
        children.count = 0;
        if (node.leaf()) return tell_leaf<InBlocks>(node);
        const std::uint32_t count = node.key_count();
        const std::uint32_t room = CdxNode::interior_room(key_length_);
        if (count > room) return TooManyEntries{count, room};
        for (std::uint32_t i = 0; i < count; ++i) {
            const InteriorEntry entry = node.interior(i, key_length_);
            if constexpr (InBlocks) {
                report_.interior_entry_in_blocks(entry, type_);
            } else {
                report_.interior_entry(entry, type_);
            }
            children.pages[i] = entry.child;
        }
        for (std::uint32_t i = 0; i < count; ++i) {
            if (children.pages[i] == 0 || children.pages[i] % CDX_NODE_SIZE != 0) {
                return ChildNotANode{children.pages[i]};
            }
        }
        children.count = count;
        return std::nullopt;
    }

    template <bool InBlocks>
    std::optional<CdxStopReason> tell_leaf(const CdxNode& node) {
        if constexpr (InBlocks) {
            // Short character keys (the most) are printed as they decode.
            report_.leaf_head_in_blocks(node.leaf_head());
            if (type_ == KeyType::character && key_length_ >= 1 && key_length_ <= SHORT_KEY_MOST) {
                const auto fault = report_.short_keys_in_blocks(node, key_length_, fill_byte(type_));
                if (fault) return LeafUndecodable{fault->fault, fault->entry};
                return std::nullopt;
            }
        }
        const auto fault = leaf_keys_.decode(node, tags_ ? std::uint8_t{' '} : fill_byte(type_));
        if constexpr (InBlocks) {
            report_.leaf_entries_in_blocks(leaf_keys_, type_);
        } else {
            report_.leaf_head(node.leaf_head());
            for (std::uint32_t i = 0; i < leaf_keys_.count(); ++i) {
                const LeafEntry entry = leaf_keys_.entry(i);
                if (tags_) {
                    report_.directory_entry(entry);
                    TagPlace place{};
                    std::copy_n(entry.key.begin(), std::min<std::size_t>(entry.key.size(), TAG_NAME_LENGTH),
                                place.name.begin());
                    place.header = entry.record;
                    tags_->push_back(place);
                } else {
                    report_.leaf_entry(entry, type_);
                }
            }
        }
        if (fault) return LeafUndecodable{fault->fault, fault->entry};
        return std::nullopt;
    }

    std::uint16_t key_length_;
    KeyType type_;
    Report& report_;
    std::vector<TagPlace>* tags_;
    std::uint64_t* visits_;
    LeafKeys leaf_keys_;
};

}  // namespace keyrake::cdx
