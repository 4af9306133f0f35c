#include "index_check/finding_fields.hpp"

namespace keyrake::check {

KindFields kind_fields(FindingKind kind) {
    using K = FindingKind;
    switch (kind) {
        case K::key_length: return {"key_length", HEADER | EXPECTED};
        case K::page_unreadable: return {"page_unreadable", PAGE};
        case K::key_count: return {"key_count", PAGE | COUNT};
        case K::key_past_end: return {"key_past_end", PAGE | ENTRY};
        case K::child_on_path: return {"child_on_path", PAGE | CHILD};
        case K::page_shared: return {"page_shared", PAGE | CHILD};
        case K::too_deep: return {"too_deep", PAGE | CHILD};
        case K::mixed_page: return {"mixed_page", PAGE};
        case K::empty_page: return {"empty_page", PAGE};
        case K::key_order: return {"key_order", PAGE | ENTRY};
        case K::key_range: return {"key_range", PAGE | ENTRY};
        case K::duplicate_key: return {"duplicate_key", PAGE | ENTRY};
        case K::leaf_depth: return {"leaf_depth", PAGE | DEPTH | EXPECTED};
        case K::record_zero: return {"record_zero", PAGE | ENTRY};
        case K::table_records: return {"table_records", HEADER | FILE_PAGES};
        case K::record_past_end: return {"record_past_end", PAGE | ENTRY | RECORD};
        case K::record_twice: return {"record_twice", PAGE | ENTRY | RECORD};
        case K::record_missing: return {"record_missing", RECORD | THROUGH};
        case K::key_missing: return {"key_missing", RECORD};
        case K::key_mismatch: return {"key_mismatch", PAGE | ENTRY | RECORD};
        case K::unreached_pages: return {"unreached_pages", COUNT};
        case K::total_pages: return {"total_pages", HEADER | FILE_PAGES};
        case K::expression_not_evaluated: return {"expression_not_evaluated", EXPRESSION | REASON};
        case K::entry_size: return {"entry_size", HEADER | EXPECTED};
        case K::max_keys: return {"max_keys", HEADER | EXPECTED};
        case K::slot_table: return {"slot_table", PAGE};
        case K::child_not_a_page: return {"child_not_a_page", PAGE | CHILD};
        case K::free_page: return {"free_page", PAGE};
        case K::record_excluded: return {"record_excluded", PAGE | ENTRY | RECORD};
        case K::collation: return {"collation", COUNT};
        case K::half_page: return {"half_page", HEADER | EXPECTED};
        case K::order_not_checked: return {"order_not_checked", HEADER};
        case K::tag_threads: return {"tag_threads", ENTRY};
        case K::tag_threads_absent: return {"tag_threads_absent", COUNT};
        case K::tag_blocks_shared: return {"tag_blocks_shared", PAGE | COUNT};
        case K::page_flags: return {"page_flags", PAGE | HEADER};
        case K::record_width: return {"record_width", PAGE | HEADER};
        case K::leaf_coding: return {"leaf_coding", PAGE | ENTRY | REASON};
        case K::free_area: return {"free_area", PAGE | HEADER | EXPECTED};
        case K::tag_header: return {"tag_header", HEADER | REASON};
        case K::file_size: return {"file_size", HEADER | FILE_PAGES};
        case K::sibling_link: return {"sibling_link", PAGE | CHILD | EXPECTED};
        case K::branch_key: return {"branch_key", PAGE | ENTRY};
        case K::free_space: return {"free_space", PAGE | HEADER | EXPECTED};
        case K::entry_bits: return {"entry_bits", PAGE};
        case K::leaf_counts: return {"leaf_counts", PAGE | ENTRY};
        case K::key_overlap: return {"key_overlap", PAGE | ENTRY};
        case K::kind_count: break;
    }
    return {"unknown", 0};
}

}  // namespace keyrake::check
