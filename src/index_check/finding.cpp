#include "index_check/finding.hpp"

namespace keyrake::check {

bool is_damage(FindingKind kind) {
    switch (kind) {
        case FindingKind::unreached_pages:
        case FindingKind::total_pages:
        case FindingKind::expression_not_evaluated:
        case FindingKind::entry_size:
        case FindingKind::max_keys:
        case FindingKind::collation:
        case FindingKind::half_page:
        case FindingKind::order_not_checked:
        case FindingKind::tag_threads_absent:
        case FindingKind::file_size:
            return false;
        default:
            return true;
    }
}

}  // namespace keyrake::check
