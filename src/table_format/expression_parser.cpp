#include "table_format/expression_parser.hpp"

#include "table_format/ascii.hpp"
#include "table_format/field_value.hpp"

namespace keyrake::table {
namespace {

using Op = KeyExpression::Op;
using Node = KeyExpression::Node;

enum class Token {
    end, name, number, text, plus, minus, times, divide, open, close, comma, arrow,
    equal, exactly_equal, not_equal, less, less_or_equal, greater, greater_or_equal,
    logical_and, logical_or, logical_not, logical_true, logical_false, bad
};

bool is_name_start(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }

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
    case ValueType::datetime: return "DateTime";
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
constexpr ValueType L = ValueType::logical;
constexpr ValueType T = ValueType::datetime;

constexpr Function FUNCTIONS[] = {
    {"UPPER", Op::upper, 1, 1, {C, C, C}, C},   {"LOWER", Op::lower, 1, 1, {C, C, C}, C},
    {"DTOS", Op::dtos, 1, 1, {D, C, C}, C},     {"STR", Op::str, 1, 3, {N, N, N}, C},
    {"SUBSTR", Op::substr, 2, 3, {C, N, N}, C}, {"LEFT", Op::left, 2, 2, {C, N, C}, C},
    {"RIGHT", Op::right, 2, 2, {C, N, C}, C},   {"TRIM", Op::rtrim, 1, 1, {C, C, C}, C},
    {"RTRIM", Op::rtrim, 1, 1, {C, C, C}, C},   {"LTRIM", Op::ltrim, 1, 1, {C, C, C}, C},
    {"VAL", Op::val, 1, 1, {C, C, C}, N},       {"ALLTRIM", Op::alltrim, 1, 1, {C, C, C}, C},
    {"PADR", Op::padr, 2, 3, {C, N, C}, C},     {"PADL", Op::padl, 2, 3, {C, N, C}, C},
    {"DELETED", Op::deleted, 0, 0, {C, C, C}, L}, {"RECNO", Op::recno, 0, 0, {C, C, C}, N},
    // IIF's second and third arguments take any one type: checked on their own.
    {"IIF", Op::iif, 3, 3, {L, C, C}, C},
    // DESCEND's argument is checked on its own: character and logical only.
    {"DESCEND", Op::descend, 1, 1, {C, C, C}, C},
    // BINTOC's size is checked on its own: a literal 1, 2 or 4.
    {"BINTOC", Op::bintoc, 1, 2, {N, N, C}, C},
    // TTOC's argument may be a date too, and its format must be a literal:
    // both checked on their own.
    {"TTOC", Op::ttoc, 1, 2, {T, N, C}, C},
    {"TTOD", Op::ttod, 1, 1, {T, C, C}, D},
};

class Parser {
public:
    Parser(std::string_view text, const TableLayout& layout, std::vector<Node>& nodes)
        : text_(text), layout_(layout), nodes_(nodes) {
        next();
    }

    std::string parse() {
        if (token_ == Token::end) return "the expression is empty";
        std::uint32_t root = 0;
        if (!logical_or(0, root)) return error_;
        if (token_ != Token::end) {
            unexpected();
            return error_;
        }
        return {};
    }

private:
    // .OR. binds loosest, then .AND., then .NOT., then the comparisons,
    // then + and -.
    bool logical_or(std::size_t depth, std::uint32_t& result) {
        if (!logical_and(depth, result)) return false;
        while (token_ == Token::logical_or) {
            next();
            std::uint32_t right = 0;
            if (!logical_and(depth, right)) return false;
            if (!both_logical(".OR.", result, right)) return false;
            result = add(Op::logical_or, L, {result, right});
        }
        return true;
    }

    bool logical_and(std::size_t depth, std::uint32_t& result) {
        if (!logical_not(depth, result)) return false;
        while (token_ == Token::logical_and) {
            next();
            std::uint32_t right = 0;
            if (!logical_not(depth, right)) return false;
            if (!both_logical(".AND.", result, right)) return false;
            result = add(Op::logical_and, L, {result, right});
        }
        return true;
    }

    bool logical_not(std::size_t depth, std::uint32_t& result) {
        if (token_ != Token::logical_not) return comparison(depth, result);
        next();
        if (depth + 1 > MAX_EXPRESSION_DEPTH) return expression(depth + 1, result);
        if (!logical_not(depth + 1, result)) return false;
        if (type_of(result) != L) return fail(std::string(".NOT. before a ") + type_name(type_of(result)) + " value");
        result = add(Op::logical_not, L, {result});
        return true;
    }

    bool comparison(std::size_t depth, std::uint32_t& result) {
        if (!expression(depth, result)) return false;
        Op op;
        switch (token_) {
        case Token::equal: op = Op::equal; break;
        case Token::exactly_equal: op = Op::exactly_equal; break;
        case Token::not_equal: op = Op::not_equal; break;
        case Token::less: op = Op::less; break;
        case Token::less_or_equal: op = Op::less_or_equal; break;
        case Token::greater: op = Op::greater; break;
        case Token::greater_or_equal: op = Op::greater_or_equal; break;
        default: return true;
        }
        const std::string sign(spelling_);
        next();
        std::uint32_t right = 0;
        if (!expression(depth, right)) return false;
        if (type_of(result) != type_of(right)) return mixed(sign.c_str(), result, right);
        result = add(op, L, {result, right});
        return true;
    }

    bool both_logical(const char* word, std::uint32_t left, std::uint32_t right) {
        if (type_of(left) == L && type_of(right) == L) return true;
        return mixed(word, left, right);
    }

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
        case Token::logical_true:
        case Token::logical_false: {
            Node node;
            node.op = Op::logical_literal;
            node.type = L;
            node.number = token_ == Token::logical_true ? 1 : 0;
            result = push(std::move(node));
            next();
            return true;
        }
        case Token::open:
            next();
            if (!logical_or(depth + 1, result)) return false;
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
        // alias->field and FIELD->field: the one table there is.
        if (token_ == Token::arrow) {
            next();
            if (token_ != Token::name) return unexpected();
            spelled = std::string(spelling_);
            next();
        }
        const Field* field = layout_.find(spelled);
        if (field == nullptr) return fail("field " + upper(spelled) + " is not in the table");
        Node node;
        node.op = Op::field;
        node.field = field;
        if (field->null_bit >= 0 && layout_.null_flags >= 0) {
            node.null_flags = &layout_.fields[static_cast<std::size_t>(layout_.null_flags)];
        }
        switch (field->type) {
        case 'C': node.type = C; break;
        case 'N':
        case 'F':
        case 'I':  // Visual FoxPro's binary fields: integer, currency, double
        case 'Y':
        case 'B': node.type = N; break;
        case 'D': node.type = D; break;
        case 'L': node.type = ValueType::logical; break;
        case 'T': node.type = T; break;  // Visual FoxPro's DateTime: 8 bytes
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
                if (!logical_or(depth + 1, arg)) return false;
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
        if (function->op == Op::iif) {
            if (type_of(args[0]) != L) return fail("IIF() wants a logical value as argument 1");
            if (type_of(args[1]) != type_of(args[2])) return mixed("IIF", args[1], args[2]);
            result = add(Op::iif, type_of(args[1]), args);
            return true;
        }
        if (function->op == Op::descend) return descend(args[0], result);
        if (function->op == Op::ttoc) return ttoc(args, result);
        // Visual FoxPro's DTOS() takes a DateTime too: the date of it.
        if (function->op == Op::dtos && type_of(args[0]) == T) args[0] = add(Op::ttod, D, {args[0]});
        for (std::size_t i = 0; i < args.size(); ++i) {
            if (type_of(args[i]) != function->args[i]) {
                return fail(wanted + "() wants a " + type_name(function->args[i]) +
                            " value as argument " + std::to_string(i + 1) + ", not a " +
                            type_name(type_of(args[i])) + " one");
            }
        }
        if (function->op == Op::bintoc) return bintoc(args, result);
        result = add(function->op, function->result, args);
        return true;
    }

    // Visual FoxPro documents BINTOC(n[, size]) as the integer in 1, 2 or 4
    // characters (4 without a size), its sign bit toggled; that toggle
    // makes the characters sort as the numbers only with the sign's byte
    // first, so they are the integer's bytes, most significant first. The
    // size must be a literal: a size computed per record, or another of
    // Visual FoxPro 9's flags (8, "F", "B", "R", "S"), is not evaluated.
    bool bintoc(std::vector<std::uint32_t>& args, std::uint32_t& result) {
        if (args.size() == 1) {
            Node size;
            size.op = Op::number_literal;
            size.type = N;
            size.number = 4;
            args.push_back(push(std::move(size)));
        }
        const Node& size = nodes_[args[1]];
        if (size.op != Op::number_literal || (size.number != 1 && size.number != 2 && size.number != 4)) {
            return fail("BINTOC() of another size than a literal 1, 2 or 4 is not one the check evaluates");
        }
        result = add(Op::bintoc, C, args);
        return true;
    }

    // Visual FoxPro documents TTOC(t, 1) as the 14 characters
    // yyyymmddhhmmss and TTOC(t, 3) as the 19 of yyyy-mm-ddThh:mm:ss,
    // whatever SET CENTURY, HOURS and SECONDS say, and a date as taken at
    // midnight. TTOC(t) and TTOC(t, 2) give the session's SET DATE and
    // HOURS form, which an index does not record.
    bool ttoc(std::vector<std::uint32_t>& args, std::uint32_t& result) {
        const ValueType type = type_of(args[0]);
        if (type != T && type != D) {
            return fail(std::string("TTOC() wants a DateTime or date value as argument 1, not a ") + type_name(type) +
                        " one");
        }
        const bool fixed = args.size() == 2 && nodes_[args[1]].op == Op::number_literal &&
                           type_of(args[1]) == N && (nodes_[args[1]].number == 1 || nodes_[args[1]].number == 3);
        if (args.size() == 2 && type_of(args[1]) != N) {
            return fail(std::string("TTOC() wants a numeric value as argument 2, not a ") +
                        type_name(type_of(args[1])) + " one");
        }
        if (!fixed) {
            return fail("TTOC() without a literal 1 or 3 gives the form of the session's SET DATE and SET HOURS, "
                        "which the index does not record");
        }
        result = add(Op::ttoc, C, args);
        return true;
    }

    // Clipper documents DESCEND() as the complemented value of the same type
    // (a date's as a number), CHR(0) staying CHR(0). For text that settles
    // each byte: the one map of the bytes that keeps 0 and reverses the
    // order of the rest is c -> 256 - c. For a logical, the other value.
    // Which number a numeric or a date gives is not documented, so such a
    // key is not evaluated.
    bool descend(std::uint32_t arg, std::uint32_t& result) {
        const ValueType type = type_of(arg);
        if (type == N || type == D) {
            return fail(std::string("DESCEND() of a ") + type_name(type) +
                        " value gives a number the check does not know");
        }
        result = add(Op::descend, type, {arg});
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
        } else if (c == '.' && word_at(".AND.")) {
            token_ = Token::logical_and;
        } else if (c == '.' && word_at(".OR.")) {
            token_ = Token::logical_or;
        } else if (c == '.' && word_at(".NOT.")) {
            token_ = Token::logical_not;
        } else if (c == '.' && (word_at(".T.") || word_at(".Y."))) {
            token_ = Token::logical_true;
        } else if (c == '.' && (word_at(".F.") || word_at(".N."))) {
            token_ = Token::logical_false;
        } else if (pair_at("->")) {
            token_ = Token::arrow;
        } else if (pair_at("==")) {
            token_ = Token::exactly_equal;
        } else if (pair_at("<>") || pair_at("!=")) {
            token_ = Token::not_equal;
        } else if (pair_at("<=")) {
            token_ = Token::less_or_equal;
        } else if (pair_at(">=")) {
            token_ = Token::greater_or_equal;
        } else {
            ++at_;
            switch (c) {
            case '=': token_ = Token::equal; break;
            case '#': token_ = Token::not_equal; break;
            case '<': token_ = Token::less; break;
            case '>': token_ = Token::greater; break;
            case '!': token_ = Token::logical_not; break;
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

    // The word (any case) at the cursor: taken, the cursor past it.
    bool word_at(std::string_view word) {
        if (text_.size() - at_ < word.size()) return false;
        for (std::size_t i = 0; i < word.size(); ++i) {
            if (upper_ascii(text_[at_ + i]) != word[i]) return false;
        }
        at_ += word.size();
        return true;
    }
    bool pair_at(std::string_view pair) {
        if (text_.substr(at_, 2) != pair) return false;
        at_ += 2;
        return true;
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

}  // namespace

std::string parse_expression(std::string_view text, const TableLayout& layout, std::vector<Node>& nodes) {
    return Parser(text, layout, nodes).parse();
}

}  // namespace keyrake::table
