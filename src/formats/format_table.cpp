#include "formats/format_table.hpp"

#include <array>

#include "formats/cdx/cdx_check_entry.hpp"
#include "formats/cdx/cdx_module.hpp"
#include "formats/mdx/mdx_check_entry.hpp"
#include "formats/mdx/mdx_module.hpp"
#include "formats/ndx/ndx_check.hpp"
#include "formats/ndx/ndx_module.hpp"
#include "formats/nsx/nsx_check_entry.hpp"
#include "formats/nsx/nsx_module.hpp"
#include "formats/ntx/ntx_check_entry.hpp"
#include "formats/ntx/ntx_module.hpp"

namespace keyrake {
namespace {

constexpr std::array<const FormatModule*, 6> FORMATS = {&NDX_FORMAT, &NTX_FORMAT, &CDX_FORMAT,
                                                        &IDX_FORMAT, &MDX_FORMAT, &NSX_FORMAT};
// keyrake-check's records, apart: keyrake never asks for them, so its
// link-time optimisation leaves the check out of it.
constexpr std::array<const FormatCheck*, 6> CHECKS = {&NDX_CHECK, &NTX_CHECK, &CDX_CHECK,
                                                      &IDX_CHECK, &MDX_CHECK, &NSX_CHECK};

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool ends_with_any_case(std::string_view text, std::string_view ending) {
    if (text.size() < ending.size()) return false;
    const std::string_view tail = text.substr(text.size() - ending.size());
    for (std::size_t i = 0; i < ending.size(); ++i) {
        if (lower(tail[i]) != ending[i]) return false;
    }
    return true;
}

}  // namespace

std::span<const FormatModule* const> formats() { return FORMATS; }

const FormatModule* format_named(std::string_view name) {
    for (const FormatModule* format : FORMATS) {
        if (format->name == name) return format;
    }
    return nullptr;
}

const FormatModule& format_for_path(std::string_view path) {
    for (const FormatModule* format : FORMATS) {
        for (const std::string_view extension : format->extensions) {
            if (ends_with_any_case(path, extension)) return *format;
        }
    }
    return *FORMATS[0];
}

const FormatCheck* format_check(const FormatModule& format) {
    for (const FormatCheck* check : CHECKS) {
        if (check->format == &format) return check;
    }
    return nullptr;
}

const FormatModule* format_the_bytes_look_like(std::span<const std::uint8_t> head) {
    const FormatModule* best = nullptr;
    int best_bid = 0;
    for (const FormatModule* format : FORMATS) {
        const int bid = format->bid(head);
        if (bid > best_bid) {
            best = format;
            best_bid = bid;
        }
    }
    return best;
}

}  // namespace keyrake
