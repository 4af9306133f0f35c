#include "formats/nsx/nsx_header.hpp"

#include <algorithm>

#include "index_format/byte_order.hpp"

namespace keyrake::nsx {

KeyType key_type_of(std::uint16_t type) {
    switch (type) {
        case key_type::character: return KeyType::character;
        case key_type::numeric:
        case key_type::numeric_other: return KeyType::numeric;
        case key_type::date: return KeyType::date;
        case key_type::logical: return KeyType::logical;
        default: return KeyType::unknown;
    }
}

std::string_view key_type_name(KeyType type) {
    switch (type) {
        case KeyType::character: return "character";
        case KeyType::numeric: return "numeric";
        case KeyType::date: return "date";
        case KeyType::logical: return "logical";
        case KeyType::unknown: break;
    }
    return "unknown";
}

TagEntry NsxRootHeader::tag(std::size_t i) const {
    const std::size_t at = root_offset::tag_list + i * TAG_ENTRY_SIZE;
    return TagEntry{
        .name = std::span<const std::uint8_t, TAG_NAME_AREA>(page.data() + at, TAG_NAME_AREA),
        .header = get_u32le(page.data() + at + TAG_NAME_AREA),
    };
}

NsxRootHeader decode_root_header(NsxPageBytes page) {
    const std::uint8_t* p = page.data();
    namespace at = root_offset;
    return NsxRootHeader{
        .signature = p[at::signature],
        .flags = p[at::flags],
        .tag_count = get_u16le(p + at::tag_count),
        .version = get_u16le(p + at::version),
        .free_page = get_u32le(p + at::free_page),
        .file_size = get_u32le(p + at::file_size),
        .page = page,
    };
}

NsxTagHeader decode_tag_header(NsxPageBytes page) {
    const std::uint8_t* p = page.data();
    namespace at = tag_offset;
    return NsxTagHeader{
        .signature = p[at::signature],
        .flags = p[at::flags],
        .root = get_u32le(p + at::root),
        .key_type = get_u16le(p + at::key_type),
        .key_size = get_u16le(p + at::key_size),
        .unique = get_u16le(p + at::unique),
        .descend = get_u16le(p + at::descend),
        .key_expression = page.subspan<at::key_expression, EXPRESSION_AREA>(),
        .for_expression = page.subspan<at::for_expression, EXPRESSION_AREA>(),
    };
}

std::optional<std::string_view> root_header_fault(const NsxRootHeader& h) {
    if (h.signature != SIGNATURE && h.signature != SIGNATURE_LARGE) return "the signature is not 'i' or 'I'";
    if (h.tag_count > MOST_TAGS) return "the tag list does not fit in the header page";
    return std::nullopt;
}

std::optional<std::string_view> tag_header_fault(const NsxTagHeader& h) {
    if (h.signature != SIGNATURE && h.signature != SIGNATURE_LARGE) return "its signature is not 'i' or 'I'";
    if (h.key_size == 0) return "its key size is 0";
    // A branch page holds its lower child and at least one entry.
    if (8 + 8 + std::uint64_t{h.key_size} > NSX_PAGE_SIZE) return "its key size leaves no room in a page";
    if (h.root == 0 || h.root % NSX_PAGE_SIZE != 0) return "its root is not a page";
    return std::nullopt;
}

std::span<const std::uint8_t> area_text(std::span<const std::uint8_t> area) {
    const auto end = std::find(area.begin(), area.end(), std::uint8_t{0});
    return area.first(static_cast<std::size_t>(end - area.begin()));
}

}  // namespace keyrake::nsx
