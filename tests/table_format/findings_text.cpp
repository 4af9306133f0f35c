#include "table_format/findings_text.hpp"

#include <cstdio>
#include <cstring>

namespace keyrake::testing {
namespace {

const char* kind_name(check::FindingKind kind) {
    using K = check::FindingKind;
    switch (kind) {
    case K::table_records: return "table_records";
    case K::record_past_end: return "record_past_end";
    case K::record_twice: return "record_twice";
    case K::record_missing: return "record_missing";
    case K::key_missing: return "key_missing";
    case K::key_mismatch: return "key_mismatch";
    case K::expression_not_evaluated: return "expression_not_evaluated";
    default: return "other";
    }
}

std::string key_text(const std::vector<std::uint8_t>& key, bool numeric) {
    std::string text;
    if (numeric && key.size() == 8) {
        double value;
        std::memcpy(&value, key.data(), sizeof value);
        char shown[32];
        std::snprintf(shown, sizeof shown, "%.17g", value);
        return shown;
    }
    for (std::uint8_t c : key) {
        if (c >= 0x20 && c < 0x7F) {
            text.push_back(static_cast<char>(c));
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
            text += escaped;
        }
    }
    return text;
}

}  // namespace

void FindingsText::found(const check::Finding& f) {
    std::string line = kind_name(f.kind);
    auto field = [&](const char* name, const auto& value) {
        if (value) line += std::string(" ") + name + "=" + std::to_string(*value);
    };
    field("page", f.page);
    field("entry", f.entry);
    field("record", f.record);
    field("through", f.through);
    field("header", f.header);
    field("file", f.file);
    if (!f.reason.empty()) line += " '" + f.expression + "': " + f.reason;
    if (!f.key.empty()) line += " key='" + key_text(f.key, numeric) + "'";
    if (!f.other_key.empty()) line += " table='" + key_text(f.other_key, numeric) + "'";
    lines.push_back(line);
}

}  // namespace keyrake::testing
