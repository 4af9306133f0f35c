#include "index_check/json_form.hpp"

#include <string>

#include "index_check/escaped_text.hpp"
#include "index_check/finding_fields.hpp"

namespace keyrake::check {
namespace {

void member(std::string& line, std::string_view name, const std::string& value) {
    line += ", \"";
    line += name;
    line += "\": ";
    line += value;
}

template <class T>
void number(std::string& line, std::string_view name, const std::optional<T>& value) {
    member(line, name, std::to_string(value.value_or(0)));
}

}  // namespace

void JsonForm::found(const Finding& f) {
    const KindFields kind = kind_fields(f.kind);
    std::string line = "{\"finding\": ";
    line += json_string(kind.name);
    if (!f.tag.empty()) member(line, "tag", json_string(f.tag));
    if (kind.fields & PAGE) number(line, "page", f.page);
    if (kind.fields & ENTRY) number(line, "entry", f.entry);
    if (kind.fields & RECORD) number(line, "record", f.record);
    if (kind.fields & THROUGH) number(line, "through", f.through);
    if (kind.fields & CHILD) number(line, "child", f.child);
    if (kind.fields & COUNT) number(line, "count", f.count);
    if (kind.fields & HEADER) number(line, "header", f.header);
    if (kind.fields & FILE_PAGES) number(line, "file", f.file);
    if (kind.fields & DEPTH) number(line, "depth", f.depth);
    if (kind.fields & EXPECTED) number(line, "expected", f.expected);
    if (kind.fields & EXPRESSION) member(line, "expression", json_string(f.expression));
    if (kind.fields & REASON) member(line, "reason", json_string(f.reason));
    line += "}\n";
    out_.put(line);
}

void JsonForm::finish(const CheckSummary& s) {
    std::string line = "{\"summary\": {\"index\": " + json_string(s.index_path);
    member(line, "table", s.table_path ? json_string(*s.table_path) : "null");
    member(line, "pages", std::to_string(s.pages));
    member(line, "entries", std::to_string(s.entries));
    if (s.records) member(line, "records", std::to_string(*s.records));
    if (!s.not_compared.empty()) member(line, "keys_not_compared", json_string(s.not_compared));
    if (!s.tags.empty()) {
        std::string list;
        for (const TagTotals& t : s.tags) {
            list += list.empty() ? "[" : ", ";
            list += "{\"tag\": " + json_string(t.name);
            member(list, "expression", json_string(t.expression));
            member(list, "pages", std::to_string(t.pages));
            member(list, "entries", std::to_string(t.entries));
            list += "}";
        }
        member(line, "tags", list + "]");
    }
    member(line, "damage", std::to_string(s.damage));
    member(line, "notes", std::to_string(s.notes));
    line += "}}\n";
    out_.put(line);
}

}  // namespace keyrake::check
