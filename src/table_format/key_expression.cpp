#include "table_format/key_expression.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "table_format/field_value.hpp"

namespace keyrake::table {
namespace {

using Op = KeyExpression::Op;
using Node = KeyExpression::Node;

// STR's widest result; dBASE's own limit is far below.
constexpr std::size_t MAX_STR_LENGTH = 255;
constexpr std::size_t MAX_STR_DECIMALS = 15;

enum class Token { end, name, number, text, plus, minus, times, divide, open, close, comma, bad };

char upper_ascii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool is_name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::string upper(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = upper_ascii(c);
    return result;
}

const char* type_name(ValueType type) {
    switch (type) {
    case ValueType::character: return "character";
    case ValueType::numeric: return "numeric";
    case ValueType::date: return "date";
    case ValueType::logical: return "logical";
    }
    return "unknown";
}

struct Function {
    const char* name;
    Op op;
    std::uint8_t min_args;
    std::uint8_t max_args;
    ValueType args[3];
    ValueType result;
};

constexpr ValueType C = ValueType::character;
constexpr ValueType N = ValueType::numeric;
constexpr ValueType D = ValueType::date;

constexpr Function FUNCTIONS[] = {
    {"UPPER", Op::upper, 1, 1, {C, C, C}, C},   {"LOWER", Op::lower, 1, 1, {C, C, C}, C},
    {"DTOS", Op::dtos, 1, 1, {D, C, C}, C},     {"STR", Op::str, 1, 3, {N, N, N}, C},
    {"SUBSTR", Op::substr, 2, 3, {C, N, N}, C}, {"LEFT", Op::left, 2, 2, {C, N, C}, C},
    {"RIGHT", Op::right, 2, 2, {C, N, C}, C},   {"TRIM", Op::rtrim, 1, 1, {C, C, C}, C},
    {"RTRIM", Op::rtrim, 1, 1, {C, C, C}, C},   {"LTRIM", Op::ltrim, 1, 1, {C, C, C}, C},
    {"VAL", Op::val, 1, 1, {C, C, C}, N},
};

// Recursive descent over the text; each level of nesting is counted, and
// past MAX_EXPRESSION_DEPTH the parse gives up before the stack could.
class Parser {
public:
    Parser(std::string_view text, const TableLayout& layout, std::vector<Node>& nodes)
        : text_(text), layout_(layout), nodes_(nodes) {
        next();
    }

    std::string parse() {
        if (token_ == Token::end) return "the expression is empty";
        std::uint32_t root = 0;
        if (!expression(0, root)) return error_;
        if (token_ != Token::end) {
            unexpected();
            return error_;
        }
        return {};
    }

private:
    bool expression(std::size_t depth, std::uint32_t& result) {
        if (depth > MAX_EXPRESSION_DEPTH) {
            return fail("it nests deeper than " + std::to_string(MAX_EXPRESSION_DEPTH) + " levels");
        }
        if (!term(depth, result)) return false;
        while (token_ == Token::plus || token_ == Token::minus) {
            bool plus = token_ == Token::plus;
            next();
            std::uint32_t right = 0;
            if (!term(depth, right)) return false;
            if (!combine(plus, result, right, result)) return false;
        }
        return true;
    }

    bool term(std::size_t depth, std::uint32_t& result) {
        if (!unary(depth, result)) return false;
        while (token_ == Token::times || token_ == Token::divide) {
            Op op = token_ == Token::times ? Op::multiply : Op::divide;
            const char* sign = token_ == Token::times ? "*" : "/";
            next();
            std::uint32_t right = 0;
            if (!unary(depth, right)) return false;
            if (type_of(result) != N || type_of(right) != N) return mixed(sign, result, right);
            result = add(op, N, {result, right});
        }
        return true;
    }

    bool unary(std::size_t depth, std::uint32_t& result) {
        if (token_ == Token::minus || token_ == Token::plus) {
            bool minus = token_ == Token::minus;
            next();
            if (depth + 1 > MAX_EXPRESSION_DEPTH) return expression(depth + 1, result);
            if (!unary(depth + 1, result)) return false;
            if (type_of(result) != N) {
                return fail(std::string("a sign before a ") + type_name(type_of(result)) + " value");
            }
            if (minus) result = add(Op::negate, N, {result});
            return true;
        }
        return primary(depth, result);
    }

    bool primary(std::size_t depth, std::uint32_t& result) {
        switch (token_) {
        case Token::number: {
            Node node;
            node.op = Op::number_literal;
            node.type = N;
            node.number = parse_number(
                {reinterpret_cast<const std::uint8_t*>(spelling_.data()), spelling_.size()});
            result = push(std::move(node));
            next();
            return true;
        }
        case Token::text: {
            Node node;
            node.op = Op::text_literal;
            node.type = C;
            node.text = std::string(spelling_);
            result = push(std::move(node));
            next();
            return true;
        }
        case Token::open:
            next();
            if (!expression(depth + 1, result)) return false;
            if (token_ != Token::close) return unexpected();
            next();
            return true;
        case Token::name: return name(depth, result);
        default: return unexpected();
        }
    }

    bool name(std::size_t depth, std::uint32_t& result) {
        std::string spelled(spelling_);
        next();
        if (token_ == Token::open) return call(spelled, depth, result);
        const Field* field = layout_.find(spelled);
        if (field == nullptr) return fail("field " + upper(spelled) + " is not in the table");
        Node node;
        node.op = Op::field;
        node.field = field;
        switch (field->type) {
        case 'C': node.type = C; break;
        case 'N':
        case 'F': node.type = N; break;
        case 'D': node.type = D; break;
        case 'L': node.type = ValueType::logical; break;
        default:
            return fail("field " + upper(spelled) + " is of type " + std::string(1, field->type) +
                        ", which the check cannot evaluate");
        }
        result = push(std::move(node));
        return true;
    }

    bool call(const std::string& spelled, std::size_t depth, std::uint32_t& result) {
        std::string wanted = upper(spelled);
        const Function* function = nullptr;
        for (const Function& f : FUNCTIONS) {
            if (wanted == f.name) function = &f;
        }
        if (function == nullptr) return fail("function " + wanted + "() is not one the check evaluates");
        next();  // the '('
        std::vector<std::uint32_t> args;
        if (token_ != Token::close) {
            for (;;) {
                std::uint32_t arg = 0;
                if (!expression(depth + 1, arg)) return false;
                args.push_back(arg);
                if (token_ != Token::comma) break;
                next();
            }
        }
        if (token_ != Token::close) return unexpected();
        next();
        if (args.size() < function->min_args || args.size() > function->max_args) {
            return fail(wanted + "() takes " + std::to_string(function->min_args) +
                        (function->min_args == function->max_args
                             ? ""
                             : " to " + std::to_string(function->max_args)) +
                        " arguments, not " + std::to_string(args.size()));
        }
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (type_of(args[i]) != function->args[i]) {
                return fail(wanted + "() wants a " + type_name(function->args[i]) +
                            " value as argument " + std::to_string(i + 1) + ", not a " +
                            type_name(type_of(args[i])) + " one");
            }
        }
        result = add(function->op, function->result, args);
        return true;
    }

    bool combine(bool plus, std::uint32_t left, std::uint32_t right, std::uint32_t& result) {
        ValueType a = type_of(left), b = type_of(right);
        if (a == C && b == C) {
            result = add(plus ? Op::concat : Op::concat_moving_blanks, C, {left, right});
        } else if (a == N && b == N) {
            result = add(plus ? Op::add : Op::subtract, N, {left, right});
        } else if (a == D && b == N) {
            result = add(plus ? Op::add : Op::subtract, D, {left, right});
        } else if (plus && a == N && b == D) {
            result = add(Op::add, D, {left, right});
        } else if (!plus && a == D && b == D) {
            result = add(Op::subtract, N, {left, right});
        } else {
            return mixed(plus ? "+" : "-", left, right);
        }
        return true;
    }

    bool mixed(const char* sign, std::uint32_t left, std::uint32_t right) {
        return fail(std::string("'") + sign + "' between a " + type_name(type_of(left)) + " and a " +
                    type_name(type_of(right)) + " value");
    }

    ValueType type_of(std::uint32_t node) const { return nodes_[node].type; }

    std::uint32_t add(Op op, ValueType type, std::initializer_list<std::uint32_t> args) {
        return add(op, type, std::vector<std::uint32_t>(args));
    }
    std::uint32_t add(Op op, ValueType type, const std::vector<std::uint32_t>& args) {
        Node node;
        node.op = op;
        node.type = type;
        for (std::size_t i = 0; i < args.size() && i < 3; ++i) node.args[i] = args[i];
        node.arg_count = static_cast<std::uint8_t>(args.size());
        return push(std::move(node));
    }
    std::uint32_t push(Node node) {
        nodes_.push_back(std::move(node));
        return static_cast<std::uint32_t>(nodes_.size() - 1);
    }

    bool fail(std::string reason) {
        error_ = std::move(reason);
        return false;
    }
    bool unexpected() {
        if (token_ == Token::end) return fail("the expression ends too soon");
        return fail("unexpected '" + std::string(spelling_) + "' at position " +
                    std::to_string(start_ + 1));
    }

    void next() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t')) ++at_;
        start_ = at_;
        if (at_ >= text_.size()) {
            token_ = Token::end;
            spelling_ = {};
            return;
        }
        char c = text_[at_];
        if (is_name_start(c)) {
            while (at_ < text_.size() && (is_name_start(text_[at_]) || is_digit(text_[at_]))) ++at_;
            token_ = Token::name;
        } else if (is_digit(c) || (c == '.' && at_ + 1 < text_.size() && is_digit(text_[at_ + 1]))) {
            while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
            if (at_ < text_.size() && text_[at_] == '.') ++at_;
            while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
            token_ = Token::number;
        } else if (c == '\'' || c == '"') {
            std::size_t close = text_.find(c, at_ + 1);
            if (close == std::string_view::npos) {
                at_ = text_.size();
                token_ = Token::bad;
                spelling_ = text_.substr(start_, 1);
                return;
            }
            spelling_ = text_.substr(at_ + 1, close - at_ - 1);
            at_ = close + 1;
            token_ = Token::text;
            return;
        } else {
            ++at_;
            switch (c) {
            case '+': token_ = Token::plus; break;
            case '-': token_ = Token::minus; break;
            case '*': token_ = Token::times; break;
            case '/': token_ = Token::divide; break;
            case '(': token_ = Token::open; break;
            case ')': token_ = Token::close; break;
            case ',': token_ = Token::comma; break;
            default: token_ = Token::bad; break;
            }
        }
        spelling_ = text_.substr(start_, at_ - start_);
    }

    std::string_view text_;
    const TableLayout& layout_;
    std::vector<Node>& nodes_;
    std::size_t at_ = 0;
    std::size_t start_ = 0;
    Token token_ = Token::end;
    std::string_view spelling_;
    std::string error_;
};

// A count from a number argument: truncated toward zero, clamped.
std::size_t count_of(double value, std::size_t most) {
    if (!(value > 0)) return 0;
    if (value >= static_cast<double>(most)) return most;
    return static_cast<std::size_t>(value);
}

// The calendar date of a Julian day number, as YYYYMMDD; blanks for 0.
void date_text(double day, std::string& out) {
    out.assign(8, ' ');
    if (!(day >= 1 && day < 1e9)) return;
    long j = static_cast<long>(day) + 32044;
    long g = j / 146097, dg = j % 146097;
    long c = (dg / 36524 + 1) * 3 / 4, dc = dg - c * 36524;
    long b = dc / 1461, db = dc % 1461;
    long a = (db / 365 + 1) * 3 / 4, da = db - a * 365;
    long y = g * 400 + c * 100 + b * 4 + a;
    long m = (da * 5 + 308) / 153 - 2;
    long d = da - (m + 4) * 153 / 5 + 122;
    long year = y - 4800 + (m + 2) / 12, month = (m + 2) % 12 + 1, mday = d + 1;
    if (year < 0 || year > 9999) return;
    long values[3] = {year, month, mday};
    std::size_t widths[3] = {4, 2, 2};
    std::size_t at = 0;
    for (std::size_t part = 0; part < 3; ++part) {
        long v = values[part];
        for (std::size_t i = widths[part]; i-- > 0;) {
            out[at + i] = static_cast<char>('0' + v % 10);
            v /= 10;
        }
        at += widths[part];
    }
}

// STR(): the number rounded half away from zero to `decimals` places (as
// its shortest decimal form reads), right-aligned in `length` characters,
// or asterisks when it does not fit.
void str_text(double value, std::size_t length, std::size_t decimals, std::string& out) {
    if (!std::isfinite(value)) {
        out.assign(length, '*');
        return;
    }
    char shortest[400];
    auto written = std::to_chars(shortest, shortest + sizeof shortest, std::fabs(value),
                                 std::chars_format::fixed);
    std::string_view digits(shortest, static_cast<std::size_t>(written.ptr - shortest));
    std::size_t point = digits.find('.');
    std::string_view whole = digits.substr(0, point);
    std::string_view fraction = point == std::string_view::npos ? std::string_view() : digits.substr(point + 1);
    // Build the rounded digits, whole part first, in a buffer of their own.
    char rounded[400];
    std::size_t size = 0;
    rounded[size++] = '0';  // room for a carry
    for (char c : whole) rounded[size++] = c;
    std::size_t whole_end = size;
    for (std::size_t i = 0; i < decimals; ++i) rounded[size++] = i < fraction.size() ? fraction[i] : '0';
    if (decimals < fraction.size() && fraction[decimals] >= '5') {
        std::size_t i = size;
        while (i-- > 0) {
            if (rounded[i] == '9') {
                rounded[i] = '0';
                continue;
            }
            ++rounded[i];
            break;
        }
    }
    std::size_t first = 0;
    while (first + 1 < whole_end && rounded[first] == '0') ++first;
    bool zero = true;
    for (std::size_t i = first; i < size; ++i) zero = zero && rounded[i] == '0';
    bool negative = value < 0 && !zero;
    std::size_t needed = (negative ? 1 : 0) + (whole_end - first) + (decimals > 0 ? decimals + 1 : 0);
    if (needed > length) {
        out.assign(length, '*');
        return;
    }
    out.assign(length - needed, ' ');
    if (negative) out.push_back('-');
    out.append(rounded + first, whole_end - first);
    if (decimals > 0) {
        out.push_back('.');
        out.append(rounded + whole_end, decimals);
    }
}

}  // namespace

std::string KeyExpression::compile(std::string_view text, const TableLayout& layout) {
    nodes_.clear();
    Parser parser(text, layout, nodes_);
    std::string error = parser.parse();
    if (!error.empty()) nodes_.clear();
    return error;
}

ValueType KeyExpression::type() const { return nodes_.empty() ? ValueType::character : nodes_.back().type; }

void KeyExpression::evaluate(std::span<const std::uint8_t> record) {
    for (Node& node : nodes_) {
        const Node* a = node.arg_count > 0 ? &nodes_[node.args[0]] : nullptr;
        const Node* b = node.arg_count > 1 ? &nodes_[node.args[1]] : nullptr;
        const Node* c = node.arg_count > 2 ? &nodes_[node.args[2]] : nullptr;
        switch (node.op) {
        case Op::field: {
            const Field& field = *node.field;
            std::span<const std::uint8_t> bytes;
            if (field.offset < record.size()) {
                bytes = record.subspan(field.offset, std::min<std::size_t>(field.length, record.size() - field.offset));
            }
            if (node.type == ValueType::character) {
                node.text.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
            } else if (node.type == ValueType::numeric) {
                node.number = parse_number(bytes);
            } else if (node.type == ValueType::date) {
                node.number = julian_day(bytes);
            } else {
                std::uint8_t v = bytes.empty() ? ' ' : bytes[0];
                node.number = v == 'T' || v == 't' || v == 'Y' || v == 'y' ? 1 : 0;
            }
            break;
        }
        case Op::text_literal:
        case Op::number_literal: break;
        case Op::concat:
            node.text.assign(a->text);
            node.text.append(b->text);
            break;
        case Op::concat_moving_blanks: {
            std::size_t kept = a->text.find_last_not_of(' ');
            kept = kept == std::string::npos ? 0 : kept + 1;
            node.text.assign(a->text, 0, kept);
            node.text.append(b->text);
            node.text.append(a->text.size() - kept, ' ');
            break;
        }
        case Op::add: node.number = a->number + b->number; break;
        case Op::subtract: node.number = a->number - b->number; break;
        case Op::multiply: node.number = a->number * b->number; break;
        case Op::divide: node.number = a->number / b->number; break;
        case Op::negate: node.number = -a->number; break;
        case Op::upper:
            node.text.assign(a->text);
            for (char& ch : node.text) ch = upper_ascii(ch);
            break;
        case Op::lower:
            node.text.assign(a->text);
            for (char& ch : node.text) ch = lower_ascii(ch);
            break;
        case Op::dtos: date_text(a->number, node.text); break;
        case Op::str:
            str_text(a->number, b != nullptr ? std::max<std::size_t>(1, count_of(b->number, MAX_STR_LENGTH)) : 10,
                     c != nullptr ? count_of(c->number, MAX_STR_DECIMALS) : 0, node.text);
            break;
        case Op::substr: {
            std::size_t size = a->text.size();
            std::size_t start = std::max<std::size_t>(1, count_of(b->number, size + 1)) - 1;
            std::size_t count = c != nullptr ? count_of(c->number, size) : size;
            node.text.assign(a->text, std::min(start, size), count);
            break;
        }
        case Op::left: node.text.assign(a->text, 0, count_of(b->number, a->text.size())); break;
        case Op::right: {
            std::size_t count = count_of(b->number, a->text.size());
            node.text.assign(a->text, a->text.size() - count, count);
            break;
        }
        case Op::rtrim: {
            std::size_t kept = a->text.find_last_not_of(' ');
            node.text.assign(a->text, 0, kept == std::string::npos ? 0 : kept + 1);
            break;
        }
        case Op::ltrim: {
            std::size_t first = a->text.find_first_not_of(' ');
            node.text.assign(a->text, first == std::string::npos ? a->text.size() : first);
            break;
        }
        case Op::val:
            node.number = parse_number({reinterpret_cast<const std::uint8_t*>(a->text.data()), a->text.size()});
            break;
        }
    }
}

std::string_view KeyExpression::text() const {
    return nodes_.empty() ? std::string_view() : std::string_view(nodes_.back().text);
}

double KeyExpression::number() const { return nodes_.empty() ? 0 : nodes_.back().number; }

}  // namespace keyrake::table
