#include "formats/nsx/nsx_report.hpp"

#include <algorithm>
#include <array>

#include "formats/nsx/nsx_keys.hpp"
#include "report_output/inline_hints.hpp"
#include "report_output/render_exponent.hpp"
#include "report_output/walk_stop_lines.hpp"

#ifndef KEYRAKE_BBS_PHONE
#error "KEYRAKE_BBS_PHONE must be set by the build, as (NNN) NNN-NNNN"
#endif

namespace keyrake::nsx {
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

std::string_view page_kind(const NsxPage& node) {
    if (node.leaf()) return node.root() ? "root leaf" : "leaf";
    return node.root() ? "root branch" : "branch";
}

}  // namespace

void NsxTextReport::header_unreadable(std::string_view path, OpenFailure why) {
    if (why == OpenFailure::stream_too_large) {
        printer_.print<"Error reading %s: the stream does not fit in memory\n">(bytes_of(path));
    } else {
        printer_.print<"Error reading %s\n">(bytes_of(path));
    }
    credit_line();
}

void NsxTextReport::not_this_format(std::string_view path, std::string_view why, const FormatModule* looks_like) {
    const std::string_view like = looks_like ? looks_like->title : std::string_view("no index keyrake reads");
    printer_.print<"Error: %s is not a SIx .nsx index: %s; its bytes look like %s\n">(bytes_of(path), bytes_of(why),
                                                                                       bytes_of(like));
    credit_line();
}

void NsxTextReport::no_such_tag(std::string_view path, std::string_view tag, const NsxRootHeader& header) {
    printer_.print<"Error: %s has no tag %s; its tags:">(bytes_of(path), bytes_of(tag));
    for (std::size_t i = 0; i < header.tags_listed(); ++i) {
        printer_.print<"%s%s">(bytes_of(i == 0 ? " " : ", "), area_text(header.tag(i).name));
    }
    printer_.print<"\n">();
    credit_line();
}

void NsxTextReport::root_header(const NsxRootHeader& h) {
    printer_.print<"signature %x\n">(std::uint16_t{h.signature});
    printer_.print<"flags %x\n">(std::uint16_t{h.flags});
    printer_.print<"tag count %x\n">(h.tag_count);
    printer_.print<"version %x\n">(h.version);
    printer_.print<"free page offset %lx\n">(h.free_page);
    printer_.print<"file size %lx\n">(h.file_size);
    printer_.print<"TAG LIST\n">();
    for (std::size_t i = 0; i < h.tags_listed(); ++i) {
        const TagEntry tag = h.tag(i);
        printer_.print<"    tag '%s' header offset %lx\n">(area_text(tag.name), tag.header);
    }
}

void NsxTextReport::tag_head(const TagEntry& tag) {
    printer_.print<"============================================\n">();
    printer_.print<"TAG '%s' HEADER AT OFFSET %lx\n">(area_text(tag.name), tag.header);
}

void NsxTextReport::tag_unreadable(const TagEntry& tag) {
    printer_.print<"Error reading the header of tag '%s' at offset %lx\n">(area_text(tag.name), tag.header);
}

void NsxTextReport::tag_not_a_tag(const TagEntry& tag, std::string_view why) {
    printer_.print<"Error in the header of tag '%s' at offset %lx: %s\n">(area_text(tag.name), tag.header,
                                                                          bytes_of(why));
}

void NsxTextReport::tag_header(const NsxTagHeader& h) {
    printer_.print<"signature %x\n">(std::uint16_t{h.signature});
    printer_.print<"tag flags %x\n">(std::uint16_t{h.flags});
    printer_.print<"root page offset %lx\n">(h.root);
    printer_.print<"key type %x (%s)\n">(h.key_type, bytes_of(key_type_name(h.type())));
    printer_.print<"key size %x\n">(h.key_size);
    printer_.print<"unique %x (%s)\n">(h.unique, bytes_of(h.unique != 0 ? "unique" : "not unique"));
    printer_.print<"descend %x (%s)\n">(h.descend, bytes_of(h.descend != 0 ? "descending" : "ascending"));
    const std::span<const std::uint8_t> condition = area_text(h.for_expression);
    printer_.print<"FOR condition: %s\n">(bytes_of(condition.empty() ? "none" : "yes"));
    printer_.print<"key expression: '%s'\n">(area_text(h.key_expression));
    printer_.print<"FOR expression: '%s'\n">(condition);
}

void NsxTextReport::page_head(std::uint32_t page, const NsxPage& node) {
    printer_.print<"********************************************\n">();
    printer_.print<"PAGE AT OFFSET %lx\n">(page);
    printer_.print<"page flags %x (%s)\n">(std::uint16_t{node.flags()}, bytes_of(page_kind(node)));
    printer_.print<"record number width %x\n">(std::uint16_t{node.record_width()});
    printer_.print<"NUM KEYS THIS PAGE %x\n">(node.key_count());
}

void NsxTextReport::lower_child(std::uint32_t child) { printer_.print<"LOWER CHILD PAGE %lx\n\n">(child); }

void NsxTextReport::free_area(std::uint16_t offset) { printer_.print<"free area offset %x\n\n">(offset); }

void NsxTextReport::key_lines(std::span<const std::uint8_t> key, KeyType type) {
    if (!binary_key(type) || key.size() != ORDERED_DOUBLE_SIZE) {
        printer_.print<"    key: '%s'\n">(key);
        return;
    }
    std::array<char, 2 * ORDERED_DOUBLE_SIZE> hex;
    hex_text(key, hex.data());
    printer_.print<"    key: %s\n">(bytes_of(std::string_view(hex.data(), hex.size())));
    if (type == KeyType::numeric) {
        printer_.print<"    number: %e\n">(Binary64{ordered_double_bits(key)});
        return;
    }
    if (const auto date = julian_date(ordered_double(key))) {
        std::array<char, 8> digits;
        std::uint32_t d = *date;
        for (std::size_t i = digits.size(); i-- > 0; d /= 10) digits[i] = static_cast<char>('0' + d % 10);
        printer_.print<"    date: %s\n">(bytes_of(std::string_view(digits.data(), digits.size())));
    } else {
        printer_.print<"    date: none (Julian day %e)\n">(Binary64{ordered_double_bits(key)});
    }
}

void NsxTextReport::branch_entry(const BranchEntry& e, KeyType type) {
    printer_.print<"    CHILD PAGE %lx\n">(e.child);
    printer_.print<"    dbf rec num %lx\n">(e.record);
    key_lines(e.key, type);
    printer_.print<"\n">();
}

void NsxTextReport::leaf_key(const LeafKey& k, std::span<const std::uint8_t> bytes, KeyType type) {
    printer_.print<"    dbf rec num %lx\n">(k.record);
    printer_.print<"    dup count %x\n">(k.dup);
    printer_.print<"    coding %s\n">(bytes_of(coding_name(k.coding)));
    key_lines(bytes, type);
    printer_.print<"\n">();
}

void NsxTextReport::page_end() { printer_.print<"\n">(); }

namespace {

constexpr FormatText PAGE_HEAD_LINES = "********************************************\nPAGE AT OFFSET %lx\npage flags %x (";
constexpr FormatText PAGE_COUNT_LINES = ")\nrecord number width %x\nNUM KEYS THIS PAGE %x\n";
constexpr FormatText ROOT_LEAF = "root leaf";
constexpr FormatText LEAF = "leaf";
constexpr FormatText ROOT_BRANCH = "root branch";
constexpr FormatText BRANCH = "branch";
constexpr FormatText DUPLICATE = "duplicate\n";
constexpr FormatText RAW = "raw\n";
constexpr FormatText RLE = "rle\n";
constexpr FormatText BRANCH_ENTRY_LINES = "    CHILD PAGE %lx\n    dbf rec num %lx\n";
constexpr FormatText LEAF_KEY_LINES = "    dbf rec num %lx\n    dup count %x\n    coding ";
constexpr FormatText TEXT_KEY_LINES = "    key: '%.256s'\n\n";
constexpr FormatText NUMBER_KEY_LINES = "    key: %.256s\n    number: %e\n\n";
constexpr FormatText DATE_KEY_LINES = "    key: %.256s\n    date: %.256s\n\n";
constexpr FormatText NO_DATE_KEY_LINES = "    key: %.256s\n    date: none (Julian day %e)\n\n";

}  // namespace

// The lines of page_head(), in one print for each kind of page.
void NsxTextReport::page_head_in_blocks(std::uint32_t page, const NsxPage& node) {
    const std::uint16_t flags = node.flags(), width = node.record_width(), count = node.key_count();
    if (node.leaf()) {
        if (node.root()) {
            printer_.print_in_blocks<PAGE_HEAD_LINES + ROOT_LEAF + PAGE_COUNT_LINES>(page, flags, width, count);
        } else {
            printer_.print_in_blocks<PAGE_HEAD_LINES + LEAF + PAGE_COUNT_LINES>(page, flags, width, count);
        }
    } else if (node.root()) {
        printer_.print_in_blocks<PAGE_HEAD_LINES + ROOT_BRANCH + PAGE_COUNT_LINES>(page, flags, width, count);
    } else {
        printer_.print_in_blocks<PAGE_HEAD_LINES + BRANCH + PAGE_COUNT_LINES>(page, flags, width, count);
    }
}

void NsxTextReport::lower_child_in_blocks(std::uint32_t child) {
    printer_.print_in_blocks<"LOWER CHILD PAGE %lx\n\n">(child);
}

void NsxTextReport::free_area_in_blocks(std::uint16_t offset) {
    printer_.print_in_blocks<"free area offset %x\n\n">(offset);
}

void NsxTextReport::page_end_in_blocks() { printer_.print_in_blocks<"\n">(); }

// An entry's lines, `Head` (with the values `head`) and those of its key as
// key_lines() and the blank line print them, in one print; the caller has
// seen that the key fits the 256-byte conversion.
template <FormatText Head, typename... Args>
void NsxTextReport::entry_in_blocks(std::span<const std::uint8_t> key, KeyType type, const Args&... head) {
    if (!binary_key(type) || key.size() != ORDERED_DOUBLE_SIZE) {
        printer_.print_in_blocks<Head + TEXT_KEY_LINES>(head..., key);
        return;
    }
    std::array<char, 2 * ORDERED_DOUBLE_SIZE> hex;
    hex_text(key, hex.data());
    const std::span<const std::uint8_t> hex_bytes(reinterpret_cast<const std::uint8_t*>(hex.data()), hex.size());
    if (type == KeyType::numeric) {
        printer_.print_in_blocks<Head + NUMBER_KEY_LINES>(head..., hex_bytes, Binary64{ordered_double_bits(key)});
        return;
    }
    if (const auto date = julian_date(ordered_double(key))) {
        std::array<std::uint8_t, 8> digits;
        std::uint32_t d = *date;
        for (std::size_t i = digits.size(); i-- > 0; d /= 10) digits[i] = static_cast<std::uint8_t>('0' + d % 10);
        printer_.print_in_blocks<Head + DATE_KEY_LINES>(head..., hex_bytes, std::span<const std::uint8_t>(digits));
    } else {
        printer_.print_in_blocks<Head + NO_DATE_KEY_LINES>(head..., hex_bytes, Binary64{ordered_double_bits(key)});
    }
}

void NsxTextReport::branch_entry_in_blocks(const BranchEntry& e, KeyType type) {
    entry_in_blocks<BRANCH_ENTRY_LINES>(e.key, type, e.child, e.record);
}

void NsxTextReport::leaf_key_in_blocks(const LeafKey& k, std::span<const std::uint8_t> bytes, KeyType type) {
    switch (k.coding) {
        case Coding::duplicate:
            entry_in_blocks<LEAF_KEY_LINES + DUPLICATE>(bytes, type, k.record, k.dup);
            return;
        case Coding::raw: entry_in_blocks<LEAF_KEY_LINES + RAW>(bytes, type, k.record, k.dup); return;
        case Coding::rle: entry_in_blocks<LEAF_KEY_LINES + RLE>(bytes, type, k.record, k.dup); return;
    }
    leaf_key(k, bytes, type);
}

namespace {

// Up to `count` keys from `reader`, each handed to `tell`; stops at the
// first that does not decode. The loop runs on a copy of the reader that
// the text's stores cannot reach, so that its fields stay in registers.
template <typename Tell>
LeafKeysTold each_leaf_key(LeafReader& reader, std::uint32_t count, Tell&& tell) {
    LeafReader keys = reader;
    for (std::uint32_t i = 0; i < count; ++i) {
        const LeafReader::Next next = keys.next();
        if (!next.key) {
            reader = keys;
            return {i, next.fault};
        }
        tell(*next.key);
    }
    reader = keys;
    return {count, std::nullopt};
}

}  // namespace

// The common case, character keys: a short loop of one print a key, with
// every renderer and the reader's decoding inlined into it.
KEYRAKE_INLINE_CALLS LeafKeysTold NsxTextReport::text_leaf_keys_in_blocks(LeafReader& reader, std::uint32_t count,
                                                                          std::span<const std::uint8_t> bytes) {
    return each_leaf_key(reader, count, [&](const LeafKey& k) {
        switch (k.coding) {
            case Coding::duplicate:
                printer_.print_in_blocks<LEAF_KEY_LINES + DUPLICATE + TEXT_KEY_LINES>(k.record, k.dup, bytes);
                return;
            case Coding::raw:
                printer_.print_in_blocks<LEAF_KEY_LINES + RAW + TEXT_KEY_LINES>(k.record, k.dup, bytes);
                return;
            case Coding::rle:
                printer_.print_in_blocks<LEAF_KEY_LINES + RLE + TEXT_KEY_LINES>(k.record, k.dup, bytes);
                return;
        }
    });
}

namespace {

constexpr FormatText RECORD_LINE = "    dbf rec num %lx";
constexpr FormatText RLE_COUNT_LINES = "\n    dup count %x\n    coding rle\n    key: '";
constexpr FormatText KEY_CLOSE = "'\n\n";

}  // namespace

// Character keys of up to 16 bytes, the most: each decoded with the key in
// registers (LeafReader::read_keys) and its lines written straight at a
// cursor into the printer's staging area, the room checked once a key
// against the end of the free room.
template <std::size_t Words>
KEYRAKE_INLINE_CALLS LeafKeysTold NsxTextReport::short_text_keys_in_blocks(LeafReader& reader, std::uint32_t count,
                                                                           std::span<const std::uint8_t> bytes) {
    constexpr std::size_t SHORT_KEY_LINES_MOST =
        ReportPrinter::most_bytes<RECORD_LINE>() +
        std::max({decltype(whole_copy_counts_)::SLOT, decltype(raw_counts_)::SLOT,
                  ReportPrinter::most_bytes<RLE_COUNT_LINES>()}) +
        ReportPrinter::most_bytes<"%.256s">() + ReportPrinter::most_bytes<KEY_CLOSE>();
    const std::size_t size = bytes.size();
    LeafReader keys = reader;
    ShortKey<Words, NSX_PAGE_SIZE> key;
    key.load(bytes.data(), size, 0xFF);
    ReportPrinter::Room room = printer_.run_room(SHORT_KEY_LINES_MOST);
    const LeafKeysTold told = keys.read_keys(
        count, key, 0xFF, [&](std::uint32_t record, std::uint32_t dup, Coding coding, const auto& rebuilt) {
            if (static_cast<std::size_t>(room.end - room.out) < SHORT_KEY_LINES_MOST) {
                room = printer_.run_refilled(room.out, SHORT_KEY_LINES_MOST);
            }
            char* out = printer_.put_at<RECORD_LINE>(room.out, record);
            switch (coding) {
                case Coding::duplicate: out = whole_copy_counts_.put(printer_, out, dup); break;
                case Coding::raw: out = raw_counts_.put(printer_, out, dup); break;
                case Coding::rle: out = printer_.put_at<RLE_COUNT_LINES>(out, static_cast<std::uint16_t>(dup)); break;
            }
            room.out = printer_.put_at<KEY_CLOSE>(printer_.put_key_words(out, rebuilt, size));
        });
    printer_.run_filled(room.out);
    reader = keys;
    return told;
}

LeafKeysTold NsxTextReport::leaf_keys_in_blocks(LeafReader& reader, std::uint32_t count,
                                                std::span<const std::uint8_t> bytes, KeyType type) {
    if (!binary_key(type) || bytes.size() != ORDERED_DOUBLE_SIZE) {
        if (bytes.size() >= 1 && bytes.size() <= key_words::WORD) {
            return short_text_keys_in_blocks<1>(reader, count, bytes);
        }
        if (bytes.size() > key_words::WORD && bytes.size() <= SHORT_KEY_MOST) {
            return short_text_keys_in_blocks<2>(reader, count, bytes);
        }
        return text_leaf_keys_in_blocks(reader, count, bytes);
    }
    return each_leaf_key(reader, count, [&](const LeafKey& k) { leaf_key_in_blocks(k, bytes, type); });
}

void NsxTextReport::walk_stopped(const NsxStop& stop) {
    const std::uint32_t page = stop.page;
    std::visit(
        Overloaded{
            WalkStopLines<"page at offset", "child page", "pages", "the page at offset">{printer_, page},
            [&](const BranchPastEnd& s) {
                printer_.print<"Error in page at offset %lx: %lx keys run past the end of the page\n">(page,
                                                                                                      s.key_count);
            },
            [&](const LeafKeyFault& s) {
                printer_.print<"Error in page at offset %lx: key %lx %s\n">(page, s.entry,
                                                                            bytes_of(leaf_fault_text(s.fault)));
            },
            [&](const KeysShortOfFreeArea& s) {
                printer_.print<"Error in page at offset %lx: the keys end at %lx, not at the free area (%lx)\n">(
                    page, s.end, s.free_area);
            },
            [&](const ChildNotAPage& s) {
                printer_.print<"Error in page at offset %lx: child page %lx is not at a page boundary\n">(page,
                                                                                                         s.child);
            },
        },
        stop.reason);
}

void NsxTextReport::complete() { credit_line(); }

void NsxTextReport::credit_line() { printer_.print<"Courtesy of Corvane BBS " KEYRAKE_BBS_PHONE "\n">(); }

}  // namespace keyrake::nsx
