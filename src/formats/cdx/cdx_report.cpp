#include "formats/cdx/cdx_report.hpp"

#include <array>
#include <string>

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

void CdxTextReport::complete() { credit_line(); }

void CdxTextReport::credit_line() { printer_.print<"Courtesy of Corvane BBS " KEYRAKE_BBS_PHONE "\n">(); }

}  // namespace keyrake::cdx
