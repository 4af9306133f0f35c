#include "index_format/index_header.hpp"

#include "index_format/byte_order.hpp"

namespace keyrake {

IndexHeader decode_header(PageBytes page) {
    const std::uint8_t* p = page.data();
    namespace at = header_offset;
    return IndexHeader{
        .root_page = get_u32le(p + at::root_page),
        .total_pages = get_u32le(p + at::total_pages),
        .key_length = get_u16le(p + at::key_length),
        .max_keys = get_u16le(p + at::max_keys),
        .key_type = get_u16le(p + at::key_type),
        .key_record_size = get_u32le(p + at::key_record_size),
        .unique_flag = get_i8(p + at::unique_flag),
        .key_expression = page.subspan<at::key_expression, KEY_EXPRESSION_AREA>(),
    };
}

}  // namespace keyrake
