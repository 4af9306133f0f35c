#include "formats/cdx/cdx_report.hpp"

#include <array>
#include <string>
#include <tuple>

#include "formats/cdx/cdx_leaf_decode.hpp"
#include "report_output/inline_hints.hpp"

#include "report_output/walk_stop_lines.hpp"

#ifndef KEYRAKE_BBS_PHONE
#error "KEYRAKE_BBS_PHONE must be set by the build, as (NNN) NNN-NNNN"
#endif

namespace keyrake::cdx {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

template <typename... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <typename... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

// The options byte in words, each bit that is set.
std::string option_words(std::uint8_t options) {
    static constexpr std::array<std::pair<std::uint8_t, std::string_view>, 7> WORDS = {{
        {option::unique, "unique"},
        {option::nullable, "nullable"},
        {option::candidate, "candidate"},
        {option::has_for, "FOR"},
        {option::compact, "compact"},
        {option::compound, "compound"},
        {option::structure, "structure"},
    }};
    std::string words;
    for (const auto& [bit, word] : WORDS) {
        if ((options & bit) == 0) continue;
        if (!words.empty()) words += ' ';
        words += word;
    }
    if ((options & 0x10) != 0) words += words.empty() ? "bit 10" : " bit 10";
    return words.empty() ? "none" : words;
}

std::string attribute_words(std::uint16_t attributes) {
    std::string words;
    if ((attributes & ATTRIBUTE_ROOT) != 0) words = "root";
    if ((attributes & ATTRIBUTE_LEAF) != 0) words += words.empty() ? "leaf" : " leaf";
    return words.empty() ? "interior" : words;
}

// The key's bytes in hexadecimal, two digits each.
std::string hex_bytes(std::span<const std::uint8_t> key) {
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string text;
    text.reserve(2 * key.size());
    for (const std::uint8_t b : key) {
        text += DIGITS[b >> 4];
        text += DIGITS[b & 0xF];
    }
    return text;
}

}  // namespace

std::string_view leaf_fault_text(LeafFault fault) {
    switch (fault) {
        case LeafFault::entry_bits: return "the bit widths of its entries do not add up to the entry's bytes";
        case LeafFault::table_past_end: return "its entry table runs past the end of the node";
        case LeafFault::counts_too_long: return "the duplicate and trailing counts exceed the key length";
        case LeafFault::first_takes_bytes: return "its first entry takes bytes from a key before it";
        case LeafFault::keys_overlap: return "the stored key bytes reach into the entry table";
    }
    return "its entries cannot be decoded";
}

void CdxTextReport::header_unreadable(std::string_view path, OpenFailure why) {
    if (why == OpenFailure::stream_too_large) {
        printer_.print<"Error reading %s: the stream does not fit in memory\n">(bytes_of(path));
    } else {
        printer_.print<"Error reading %s\n">(bytes_of(path));
    }
    credit_line();
}

void CdxTextReport::not_this_format(std::string_view path, std::string_view why, const FormatModule* looks_like) {
    const std::string_view like = looks_like ? looks_like->title : std::string_view("no index keyrake reads");
    printer_.print<"Error: %s is not a FoxPro compact index: %s; its bytes look like %s\n">(
        bytes_of(path), bytes_of(why), bytes_of(like));
    credit_line();
}

void CdxTextReport::header(const CdxHeader& h) {
    printer_.print<"root node offset %lx\n">(h.root);
    printer_.print<"free node list %lx\n">(static_cast<std::uint32_t>(h.free_list));
    printer_.print<"version %lx\n">(h.version);
    printer_.print<"key length %x\n">(h.key_length);
    printer_.print<"options %x: %s\n">(std::uint16_t{h.options}, bytes_of(option_words(h.options)));
    printer_.print<"signature %x\n">(std::uint16_t{h.signature});
    printer_.print<"descending %x\n">(h.descending);
    printer_.print<"key expression: '%s'\n">(h.key_expression());
    printer_.print<"FOR expression: '%s'\n">(h.for_expression());
}

void CdxTextReport::directory_start() {
    printer_.print<"********************************************\n">();
    printer_.print<"TAG DIRECTORY\n">();
}

void CdxTextReport::tag_start(std::span<const std::uint8_t> name, std::uint32_t offset) {
    printer_.print<"********************************************\n">();
    printer_.print<"TAG '%s' HEADER AT OFFSET %lx\n">(name, offset);
}

void CdxTextReport::tag_unreadable(std::uint32_t offset) {
    printer_.print<"Error reading the tag header at offset %lx\n">(offset);
}

void CdxTextReport::tag_not_a_header(std::uint32_t offset, std::string_view why) {
    printer_.print<"Error in the tag header at offset %lx: %s\n">(offset, bytes_of(why));
}

void CdxTextReport::no_such_tag(std::string_view path, std::string_view name, std::string_view tags) {
    printer_.print<"Error: %s has no tag %s; its tags: %s\n">(bytes_of(path), bytes_of(name), bytes_of(tags));
    credit_line();
}

void CdxTextReport::node_head(std::uint32_t page, const CdxNode& node) {
    printer_.print<"********************************************\n">();
    printer_.print<"NODE AT OFFSET %lx\n">(page);
    printer_.print<"ATTRIBUTES %x: %s\n">(node.attributes(), bytes_of(attribute_words(node.attributes())));
    printer_.print<"NUM KEYS THIS NODE %x\n">(node.key_count());
    printer_.print<"LEFT SIBLING %lx\n">(node.left());
    printer_.print<"RIGHT SIBLING %lx\n\n">(node.right());
}

void CdxTextReport::key_lines(std::span<const std::uint8_t> key, KeyType type) {
    if (type == KeyType::character) {
        printer_.print<"    key: '%s'\n">(key);
        return;
    }
    printer_.print<"    key hex: %s\n">(bytes_of(hex_bytes(key)));
    if (type == KeyType::number && key.size() >= 8) {
        const double value = ordered_double(key.last<8>());
        printer_.print<"    number: %e\n">(Binary64{std::bit_cast<std::uint64_t>(value)});
    }
}

void CdxTextReport::interior_entry(const InteriorEntry& entry, KeyType type) {
    key_lines(entry.key, type);
    printer_.print<"    dbf rec num %lx\n">(entry.record);
    printer_.print<"    CHILD NODE %lx\n\n">(entry.child);
}

void CdxTextReport::leaf_head(const LeafHead& h) {
    printer_.print<"FREE BYTES %x\n">(h.free_bytes);
    printer_.print<"RECORD MASK %lx\n">(h.record_mask);
    printer_.print<"DUPLICATE MASK %x\n">(std::uint16_t{h.duplicate_mask});
    printer_.print<"TRAILING MASK %x\n">(std::uint16_t{h.trail_mask});
    printer_.print<"RECORD BITS %x\n">(std::uint16_t{h.record_bits});
    printer_.print<"DUPLICATE BITS %x\n">(std::uint16_t{h.duplicate_bits});
    printer_.print<"TRAILING BITS %x\n">(std::uint16_t{h.trail_bits});
    printer_.print<"ENTRY BYTES %x\n\n">(std::uint16_t{h.entry_bytes});
}

void CdxTextReport::leaf_entry(const LeafEntry& entry, KeyType type) {
    printer_.print<"    dbf rec num %lx\n">(entry.record);
    printer_.print<"    duplicates %x\n">(std::uint16_t{entry.duplicates});
    printer_.print<"    trailing %x\n">(std::uint16_t{entry.trailing});
    key_lines(entry.key, type);
    printer_.print<"\n">();
}

void CdxTextReport::directory_entry(const LeafEntry& entry) {
    printer_.print<"    tag header offset %lx\n">(entry.record);
    printer_.print<"    duplicates %x\n">(std::uint16_t{entry.duplicates});
    printer_.print<"    trailing %x\n">(std::uint16_t{entry.trailing});
    printer_.print<"    tag name: '%s'\n\n">(entry.key);
}

void CdxTextReport::classic_header(const ClassicHeader& h) {
    printer_.print<"root node offset %lx\n">(h.root);
    printer_.print<"free node list %lx\n">(static_cast<std::uint32_t>(h.free_list));
    printer_.print<"end of file %lx\n">(h.end_of_file);
    printer_.print<"key length %x\n">(h.key_length);
    printer_.print<"options %x: %s\n">(std::uint16_t{h.options}, bytes_of(option_words(h.options)));
    printer_.print<"signature %x\n">(std::uint16_t{h.signature});
    printer_.print<"key expression: '%s'\n">(h.key_expression);
    printer_.print<"FOR expression: '%s'\n">(h.for_expression);
}

void CdxTextReport::classic_entry(const ClassicEntry& entry, bool leaf, KeyType type) {
    if (leaf) {
        printer_.print<"    dbf rec num %lx\n">(entry.pointer);
    } else {
        printer_.print<"    CHILD NODE %lx\n">(entry.pointer);
    }
    key_lines(entry.key, type);
    printer_.print<"\n">();
}

void CdxTextReport::walk_stopped(const CdxStop& stop) {
    const std::uint32_t page = stop.page;
    std::visit(
        Overloaded{
            WalkStopLines<"node at offset", "child node", "nodes", "the node at offset">{printer_, page},
            [&](const TooManyEntries& s) {
                printer_.print<"Error in node at offset %lx: %lx keys are more than a node holds (%lx)\n">(
                    page, s.key_count, s.room);
            },
            [&](const LeafUndecodable& s) {
                printer_.print<"Error in node at offset %lx: entry %lx: %s\n">(page, s.entry,
                                                                              bytes_of(leaf_fault_text(s.fault)));
            },
            [&](const ChildNotANode& s) {
                printer_.print<"Error in node at offset %lx: child node %lx is not at a node boundary\n">(page,
                                                                                                       s.child);
            },
        },
        stop.reason);
}

namespace {

constexpr FormatText NODE_HEAD_LINES =
    "********************************************\nNODE AT OFFSET %lx\nATTRIBUTES %x: ";
constexpr FormatText NODE_COUNT_LINES = "\nNUM KEYS THIS NODE %x\nLEFT SIBLING %lx\nRIGHT SIBLING %lx\n\n";
constexpr FormatText ROOT_LEAF = "root leaf";
constexpr FormatText ROOT = "root";
constexpr FormatText LEAF = "leaf";
constexpr FormatText INTERIOR = "interior";
constexpr FormatText FREE_BYTES_LINE = "FREE BYTES %x\n";
constexpr FormatText LEAF_LAYOUT_LINES =
    "RECORD MASK %lx\nDUPLICATE MASK %x\nTRAILING MASK %x\nRECORD BITS %x\n"
    "DUPLICATE BITS %x\nTRAILING BITS %x\nENTRY BYTES %x\n\n";
constexpr FormatText NO_LINES = "";
constexpr FormatText INTERIOR_TAIL = "    dbf rec num %lx\n    CHILD NODE %lx\n\n";
constexpr FormatText LEAF_ENTRY_HEAD = "    dbf rec num %lx\n    duplicates %x\n    trailing %x\n";
constexpr FormatText LEAF_ENTRY_TAIL = "\n";
// A character key of ten bytes takes the conversion of a ten-byte window:
// for a key of that length it shows what %s shows, as %.256s does for any
// key up to 256 bytes.
constexpr FormatText TEN_BYTE_KEY_LINE = "    key: '%.10s'\n";
constexpr FormatText TEXT_KEY_LINE = "    key: '%.256s'\n";
// A short key's line after its words (SHORT_ENTRY_COUNT_LINES opens it).
constexpr FormatText KEY_CLOSE = "'\n\n";
constexpr FormatText HEX_KEY_LINE = "    key hex: %.256s\n";
constexpr FormatText NUMBER_LINE = "    number: %e\n";

// The key's bytes in hexadecimal at `out`, two digits each.
void hex_digits(std::span<const std::uint8_t> key, char* out) {
    for (const std::uint8_t b : key) {
        const std::uint16_t pair = HEX_PAIRS[b];
        *out++ = static_cast<char>(pair & 0xFF);
        *out++ = static_cast<char>(pair >> 8);
    }
}

}  // namespace

// The lines of node_head(), in one print for each of the attribute words.
KEYRAKE_INLINE_CALLS void CdxTextReport::node_head_in_blocks(std::uint32_t page, const CdxNode& node) {
    const std::uint16_t attributes = node.attributes(), count = node.key_count();
    const std::uint32_t left = node.left(), right = node.right();
    const bool root = (attributes & ATTRIBUTE_ROOT) != 0, leaf = (attributes & ATTRIBUTE_LEAF) != 0;
    if (root && leaf) {
        printer_.print_in_blocks<NODE_HEAD_LINES + ROOT_LEAF + NODE_COUNT_LINES>(page, attributes, count, left, right);
    } else if (root) {
        printer_.print_in_blocks<NODE_HEAD_LINES + ROOT + NODE_COUNT_LINES>(page, attributes, count, left, right);
    } else if (leaf) {
        printer_.print_in_blocks<NODE_HEAD_LINES + LEAF + NODE_COUNT_LINES>(page, attributes, count, left, right);
    } else {
        printer_.print_in_blocks<NODE_HEAD_LINES + INTERIOR + NODE_COUNT_LINES>(page, attributes, count, left,
                                                                                  right);
    }
}

bool CdxTextReport::same_layout(const LeafHead& a, const LeafHead& b) {
    return a.record_mask == b.record_mask && a.duplicate_mask == b.duplicate_mask && a.trail_mask == b.trail_mask &&
           a.record_bits == b.record_bits && a.duplicate_bits == b.duplicate_bits && a.trail_bits == b.trail_bits &&
           a.entry_bytes == b.entry_bytes;
}

KEYRAKE_INLINE_CALLS void CdxTextReport::leaf_head_in_blocks(const LeafHead& h) {
    printer_.print_in_blocks<FREE_BYTES_LINE>(h.free_bytes);
    if (!layout_shown_ || !same_layout(*layout_shown_, h)) {
        static_assert(ReportPrinter::most_bytes<LEAF_LAYOUT_LINES>() <= LAYOUT_TEXT_ROOM);
        const char* end = printer_.put_at<LEAF_LAYOUT_LINES>(
            layout_text_.data(), h.record_mask, std::uint16_t{h.duplicate_mask}, std::uint16_t{h.trail_mask},
            std::uint16_t{h.record_bits}, std::uint16_t{h.duplicate_bits}, std::uint16_t{h.trail_bits},
            std::uint16_t{h.entry_bytes});
        layout_size_ = static_cast<std::size_t>(end - layout_text_.data());
        layout_shown_ = h;
    }
    printer_.print_bytes_in_blocks(std::span<const char>(layout_text_.data(), layout_size_));
}

// An entry's lines in one print: `Head` (the values in `head`), the key's
// lines as key_lines() prints them, then `Tail` (the values in `tail`). The
// caller has seen takes_in_blocks().
template <FormatText Head, FormatText Tail, typename HeadArgs, typename TailArgs>
void CdxTextReport::entry_in_blocks(std::span<const std::uint8_t> key, KeyType type, const HeadArgs& head,
                                    const TailArgs& tail) {
    const auto print = [&]<FormatText Key>(const auto&... key_args) {
        std::apply(
            [&](const auto&... h) {
                std::apply(
                    [&](const auto&... t) { printer_.print_in_blocks<Head + Key + Tail>(h..., key_args..., t...); },
                    tail);
            },
            head);
    };
    if (type == KeyType::character) {
        if (key.size() == KEY_TEXT_WIDTH) {
            print.template operator()<TEN_BYTE_KEY_LINE>(key);
        } else {
            print.template operator()<TEXT_KEY_LINE>(key);
        }
        return;
    }
    std::array<char, LONG_TEXT_WIDTH> hex;
    hex_digits(key, hex.data());
    const std::span<const std::uint8_t> hex_text(reinterpret_cast<const std::uint8_t*>(hex.data()), 2 * key.size());
    if (type == KeyType::number && key.size() >= 8) {
        const double value = ordered_double(key.last<8>());
        print.template operator()<HEX_KEY_LINE + NUMBER_LINE>(hex_text, Binary64{std::bit_cast<std::uint64_t>(value)});
    } else {
        print.template operator()<HEX_KEY_LINE>(hex_text);
    }
}

void CdxTextReport::interior_entry_in_blocks(const InteriorEntry& entry, KeyType type) {
    entry_in_blocks<NO_LINES, INTERIOR_TAIL>(entry.key, type, std::tuple<>{}, std::tuple(entry.record, entry.child));
}

// A leaf's entries in one loop, every renderer inlined into it; a tag of
// character keys (the most) has a loop of its own for its key length.
KEYRAKE_INLINE_CALLS void CdxTextReport::leaf_entries_in_blocks(const LeafKeys& keys, KeyType type) {
    const std::uint32_t count = keys.count();
    const std::size_t length = keys.key_length();
    const LeafKeys::Columns c = keys.columns();
    const auto each = [&]<FormatText KeyLine>() {
        const std::uint8_t* key = c.keys;
        for (std::uint32_t i = 0; i < count; ++i, key += length) {
            printer_.print_in_blocks<LEAF_ENTRY_HEAD + KeyLine + LEAF_ENTRY_TAIL>(
                c.records[i], std::uint16_t{c.duplicates[i]}, std::uint16_t{c.trailing[i]},
                std::span<const std::uint8_t>(key, length));
        }
    };
    if (type == KeyType::character && length == KEY_TEXT_WIDTH) {
        each.template operator()<TEN_BYTE_KEY_LINE>();
    } else if (type == KeyType::character) {
        each.template operator()<TEXT_KEY_LINE>();
    } else {
        for (std::uint32_t i = 0; i < count; ++i) {
            const LeafEntry e = keys.entry(i);
            entry_in_blocks<LEAF_ENTRY_HEAD, LEAF_ENTRY_TAIL>(
                e.key, type, std::tuple(e.record, std::uint16_t{e.duplicates}, std::uint16_t{e.trailing}),
                std::tuple<>{});
        }
    }
}

// The entry's lines written straight at a cursor kept in registers, the
// room checked once an entry against the end of the free room, not taken
// and given back through the printer each time.
KEYRAKE_INLINE_CALLS std::optional<LeafKeyFault> CdxTextReport::short_keys_in_blocks(const CdxNode& node,
                                                                                     std::uint16_t key_length,
                                                                                     std::uint8_t fill) {
    const std::size_t length = key_length;
    constexpr FormatText RECORD_LINE = "    dbf rec num %lx";
    constexpr std::size_t MOST = ReportPrinter::most_bytes<RECORD_LINE>() + decltype(short_entry_counts_)::SLOT +
                                 ReportPrinter::most_bytes<"%.256s">() + ReportPrinter::most_bytes<KEY_CLOSE>();
    ReportPrinter::Room room = printer_.run_room(MOST);
    const LeafPass pass = decode_short_leaf(
        node, length, fill, [&](std::uint32_t record, std::uint8_t dup, std::uint8_t trail, const auto& key) {
            if (static_cast<std::size_t>(room.end - room.out) < MOST) {
                room = printer_.run_refilled(room.out, MOST);
            }
            char* out = printer_.put_at<RECORD_LINE>(room.out, record);
            out = short_entry_counts_.put(printer_, out, dup, trail);
            room.out = printer_.put_at<KEY_CLOSE>(printer_.put_key_words(out, key, length));
        });
    printer_.run_filled(room.out);
    return pass.fault;
}

void CdxTextReport::complete() { credit_line(); }

void CdxTextReport::credit_line() { printer_.print<"Courtesy of Corvane BBS " KEYRAKE_BBS_PHONE "\n">(); }

}  // namespace keyrake::cdx
