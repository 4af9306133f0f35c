#include "formats/mdx/mdx_header.hpp"

#include <algorithm>

#include "index_format/byte_order.hpp"

namespace keyrake::mdx {

MdxFileHeader decode_file_header(HeadBytes head) {
    const std::uint8_t* p = head.data();
    return MdxFileHeader{
        .version = p[0],
        .created = {p[1], p[2], p[3]},
        .table_name = head.subspan<4, 16>(),
        .block_pages = get_u16le(p + 20),
        .block_bytes = get_u16le(p + 22),
        .production = p[24],
        .tag_slots = p[25],
        .tag_entry_length = p[26],
        .tags = get_u16le(p + 28),
        .pages = get_u32le(p + 32),
        .first_free = get_u32le(p + 36),
        .free_blocks = get_u32le(p + 40),
        .updated = {p[44], p[45], p[46]},
    };
}

TagEntry decode_tag_entry(HeadBytes head, std::size_t i) {
    const std::size_t at = TAG_TABLE + TAG_ENTRY * std::min(i, MOST_TAGS - 1);
    const std::uint8_t* p = head.data() + at;
    return TagEntry{
        .header_page = get_u32le(p),
        .name = std::span<const std::uint8_t, 11>(p + 4, 11),
        .key_format = p[15],
        .left = p[16],
        .right = p[17],
        .back = p[18],
        .byte19 = p[19],
        .key_type = p[20],
    };
}

TagHeader decode_tag_header(TagHeaderBytes bytes) {
    const std::uint8_t* p = bytes.data();
    return TagHeader{
        .root = get_u32le(p),
        .field4 = get_u32le(p + 4),
        .key_format = p[8],
        .key_type = p[9],
        .byte11 = p[11],
        .key_length = get_u16le(p + 12),
        .max_keys = get_u16le(p + 14),
        .secondary_type = get_u16le(p + 16),
        .item_length = get_u16le(p + 18),
        .serial = p[20],
        .unique = p[23],
        .expression = bytes.subspan<24, EXPRESSION_AREA>(),
        .first_leaf = get_u32le(p + 248),
        .last_leaf = get_u32le(p + 252),
    };
}

std::optional<std::string_view> header_fault(const MdxFileHeader& h) {
    if (h.version != 2) return "the version is not 2";
    if (h.block_pages == 0) return "a block holds no pages";
    if (std::uint32_t{h.block_bytes} != std::uint32_t{h.block_pages} * MDX_PAGE) {
        return "the block size is not its pages times 512";
    }
    if (h.tag_entry_length != TAG_ENTRY) return "the tag entry length is not 32";
    if (h.tags > MOST_TAGS) return "more tags than the tag table holds";
    return std::nullopt;
}

std::optional<std::string_view> tag_header_fault(const TagHeader& t, const MdxFileHeader& file) {
    if (t.key_length == 0) return "the key length is 0";
    if (t.item_length < std::uint32_t{t.key_length} + 4) return "the item length is less than the key length plus 4";
    if (t.max_keys == 0) return "a block holds no keys";
    // The count, a word, the items and the pointer after the last.
    if (8 + std::uint64_t{t.max_keys} * t.item_length + 4 > file.block_bytes) {
        return "the keys a block holds do not fit in a block";
    }
    if (t.key_type == 'N' && t.key_length != 12) return "a numeric key is not 12 bytes";
    if (t.key_type == 'D' && t.key_length != 8) return "a date key is not 8 bytes";
    return std::nullopt;
}

std::span<const std::uint8_t> area_text(std::span<const std::uint8_t> area) {
    const auto end = std::find(area.begin(), area.end(), std::uint8_t{0});
    return area.first(static_cast<std::size_t>(end - area.begin()));
}

std::span<const std::uint8_t> name_text(std::span<const std::uint8_t> area) {
    std::span<const std::uint8_t> text = area_text(area);
    while (!text.empty() && text.back() == ' ') text = text.first(text.size() - 1);
    return text;
}

}  // namespace keyrake::mdx
