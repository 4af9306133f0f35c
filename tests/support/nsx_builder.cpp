#include "nsx_builder.hpp"

#include <algorithm>
#include <cstring>

namespace keyrake::testing {
namespace {

constexpr std::size_t PAGE = 1024;

void put_u16(Bytes& b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
void put_u32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void put_text(Bytes& b, std::size_t at, const std::string& text, std::size_t most) {
    std::copy_n(text.begin(), std::min(text.size(), most), b.begin() + static_cast<std::ptrdiff_t>(at));
}

std::uint8_t fill_of(const NsxTagFields& tag) {
    return tag.key_type == 0x0400 || tag.key_type == 0x0080 ? ' ' : 0x00;
}

std::string padded(std::string key, const NsxTagFields& tag) {
    key.resize(tag.key_size, static_cast<char>(fill_of(tag)));
    return key;
}

// Runs of three or more as FF n c, the byte FF as FF 01.
std::string run_length(const std::string& tail) {
    std::string out;
    for (std::size_t i = 0; i < tail.size();) {
        std::size_t n = 1;
        while (i + n < tail.size() && tail[i + n] == tail[i] && n < 255) ++n;
        if (n >= 3) {
            out += '\xFF';
            out += static_cast<char>(n);
            out += tail[i];
            i += n;
        } else if (tail[i] == '\xFF') {
            out += "\xFF\x01";
            ++i;
        } else {
            out += tail[i++];
        }
    }
    return out;
}

void leaf_page(Bytes& b, std::size_t base, const NsxPageFields& p, const NsxTagFields& tag) {
    b[base] = p.flags.value_or(static_cast<std::uint8_t>(0x02 | (p.root ? 1 : 0)));
    b[base + 1] = p.record_width;
    put_u16(b, base + 2, p.key_count.value_or(static_cast<std::uint16_t>(p.keys.size())));
    std::string before = p.key_before ? padded(*p.key_before, tag) : std::string();
    std::size_t at = base + 6;
    for (const NsxKey& k : p.keys) {
        const std::string key = padded(k.key, tag);
        std::string body;  // after the record and S
        if (!before.empty() && key == before) {
            // a whole copy: S alone
        } else {
            std::size_t dup = 0;
            while (dup < before.size() && dup < key.size() && before[dup] == key[dup] && dup < 255) ++dup;
            std::string tail = key.substr(dup);
            std::size_t kept = tail.size();
            while (kept > 0 && static_cast<std::uint8_t>(tail[kept - 1]) == fill_of(tag)) --kept;
            const std::string coded = run_length(tail.substr(0, kept));
            body += static_cast<char>(dup);
            body += kept == tail.size() || coded.size() == tail.size() ? tail : coded;
        }
        for (std::size_t i = 0; i < p.record_width; ++i) b[at + i] = static_cast<std::uint8_t>(k.record >> (8 * i));
        b[at + p.record_width] = static_cast<std::uint8_t>(p.record_width + 1 + body.size());
        std::copy(body.begin(), body.end(), b.begin() + static_cast<std::ptrdiff_t>(at + p.record_width + 1));
        at += p.record_width + 1 + body.size();
        before = key;
    }
    put_u16(b, base + 4, p.free_area.value_or(static_cast<std::uint16_t>(at - base)));
}

void branch_page(Bytes& b, std::size_t base, const NsxPageFields& p, const NsxTagFields& tag) {
    b[base] = p.flags.value_or(static_cast<std::uint8_t>(p.root ? 1 : 0));
    b[base + 1] = 4;
    put_u16(b, base + 2, p.key_count.value_or(static_cast<std::uint16_t>(p.keys.size())));
    put_u32(b, base + 4, p.lower_child);
    std::size_t at = base + 8;
    for (const NsxKey& k : p.keys) {
        put_u32(b, at, k.child);
        put_u32(b, at + 4, k.record);
        put_text(b, at + 8, padded(k.key, tag), tag.key_size);
        at += 8 + tag.key_size;
    }
}

}  // namespace

Bytes NsxBuilder::bytes() const {
    std::size_t end = PAGE;
    for (const NsxTagFields& t : tags_) end = std::max<std::size_t>(end, t.header + PAGE);
    for (const auto& [offset, page] : pages_) end = std::max<std::size_t>(end, offset + PAGE);
    Bytes b(end, 0);
    b[0] = 'i';
    put_u16(b, 2, static_cast<std::uint16_t>(tags_.size()));
    put_u32(b, 6, free_page_);
    put_u32(b, 10, file_size_.value_or(static_cast<std::uint32_t>(end)));
    for (std::size_t i = 0; i < tags_.size(); ++i) {
        const NsxTagFields& t = tags_[i];
        put_text(b, 14 + 16 * i, t.name, 12);
        put_u32(b, 14 + 16 * i + 12, t.header);
        const std::size_t h = t.header;
        b[h] = t.signature;
        put_u32(b, h + 2, t.root);
        put_u16(b, h + 6, t.key_type);
        put_u16(b, h + 8, t.key_size);
        put_u16(b, h + 10, t.unique);
        put_u16(b, h + 12, t.descend);
        put_text(b, h + 14, t.key_expression, 255);
        put_text(b, h + 270, t.for_expression, 255);
    }
    for (const auto& [offset, entry] : pages_) {
        const auto& [tag, page] = entry;
        if (page.leaf) {
            leaf_page(b, offset, page, tags_[tag]);
        } else {
            branch_page(b, offset, page, tags_[tag]);
        }
        for (const auto& [at, value] : page.patch) b[offset + at] = value;
    }
    return b;
}

Bytes three_level_nsx() {
    return NsxBuilder()
        .tag({.name = "NAME", .header = 0x400, .root = 0x800, .key_size = 6})
        .page(0x800, {.leaf = false, .root = true, .keys = {{.record = 3, .key = "JONES", .child = 0x1000}},
                      .lower_child = 0xc00})
        .page(0xc00, {.leaf = false, .keys = {{.record = 2, .key = "BROWN", .child = 0x1800}}, .lower_child = 0x1400})
        .page(0x1000, {.leaf = false, .keys = {{.record = 6, .key = "SMITH", .child = 0x2000}}, .lower_child = 0x1c00})
        .page(0x1400, {.keys = {{1, "ADAMS"}}})
        .page(0x1800, {.keys = {{4, "BROWNE"}}, .key_before = "BROWN"})
        .page(0x1c00, {.keys = {{5, "JONESY"}}, .key_before = "JONES"})
        .page(0x2000, {.keys = {{7, "SMITHS"}}, .key_before = "SMITH"})
        .bytes();
}

std::string ordered_double_key(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    bits = value >= 0 ? bits | 0x8000000000000000u : ~bits;
    std::string key(8, '\0');
    for (std::size_t i = 0; i < 8; ++i) key[i] = static_cast<char>(bits >> (8 * (7 - i)));
    return key;
}

double julian_day(std::uint32_t yyyymmdd) {
    const std::int64_t y = yyyymmdd / 10000, m = yyyymmdd / 100 % 100, d = yyyymmdd % 100;
    const std::int64_t a = (14 - m) / 12, yy = y + 4800 - a, mm = m + 12 * a - 3;
    return static_cast<double>(d + (153 * mm + 2) / 5 + 365 * yy + yy / 4 - yy / 100 + yy / 400 - 32045);
}

}  // namespace keyrake::testing
