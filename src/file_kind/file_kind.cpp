#include "file_kind/file_kind.hpp"

#include <algorithm>
#include <array>

namespace keyrake {
namespace {

struct Signature {
    FileKind kind;
    std::string_view bytes;
};

using namespace std::string_view_literals;

// Each opens every file of its format; all are three bytes or more.
constexpr std::array<Signature, 7> SIGNATURES{{
    {FileKind::png_image, "\x89PNG\r\n\x1a\n"sv},
    {FileKind::jpeg_image, "\xff\xd8\xff"sv},
    {FileKind::gif_image, "GIF87a"sv},
    {FileKind::gif_image, "GIF89a"sv},
    {FileKind::zip_archive, "PK\x03\x04"sv},
    {FileKind::gzip_file, "\x1f\x8b\x08"sv},
    {FileKind::pdf_document, "%PDF-"sv},
}};

bool starts_with(std::span<const std::uint8_t> bytes, std::string_view signature) {
    return bytes.size() >= signature.size() &&
           std::equal(signature.begin(), signature.end(), bytes.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// The version bytes that open the tables of dBASE and its kin.
constexpr std::array<std::uint8_t, 14> TABLE_VERSIONS{0x02, 0x03, 0x04, 0x05, 0x30, 0x31, 0x32,
                                                      0x43, 0x63, 0x83, 0x8B, 0xCB, 0xF5, 0xFB};
constexpr std::string_view FIELD_TYPES = "CNDLMFBGIYTPVWQ@O+0";
constexpr std::size_t TABLE_PREFIX = 32, DESCRIPTOR = 32;

bool letter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// A field name: a letter or '_', then letters, digits and '_', up to a
// zero byte or the name's 11 bytes.
bool field_name(std::span<const std::uint8_t> name) {
    std::size_t n = 0;
    while (n < name.size() && name[n] != 0) ++n;
    if (n == 0 || !letter(name[0])) return false;
    return std::all_of(name.begin() + 1, name.begin() + static_cast<std::ptrdiff_t>(n),
                       [](std::uint8_t c) { return letter(c) || digit(c); });
}

// A table's header: a version byte of the family, a date of last update,
// and field descriptors (a name and a type each) up to a 0x0D byte. At
// least one descriptor must lie in the bytes at hand.
bool table_header(std::span<const std::uint8_t> b) {
    if (b.size() < TABLE_PREFIX + DESCRIPTOR + 1) return false;
    if (std::find(TABLE_VERSIONS.begin(), TABLE_VERSIONS.end(), b[0]) == TABLE_VERSIONS.end()) return false;
    const std::uint8_t month = b[2], day = b[3];
    if (month < 1 || month > 12 || day < 1 || day > 31) return false;
    const std::size_t header_length = b[8] | static_cast<std::size_t>(b[9]) << 8;
    const std::size_t end = std::min(header_length, b.size());
    std::size_t fields = 0;
    for (std::size_t at = TABLE_PREFIX; at + DESCRIPTOR <= end; at += DESCRIPTOR) {
        if (b[at] == 0x0D) break;
        if (!field_name(b.subspan(at, 11))) return false;
        if (FIELD_TYPES.find(static_cast<char>(b[at + 11])) == std::string_view::npos) return false;
        ++fields;
    }
    return fields > 0;
}

// Text: printable ASCII, tabs, line and page ends, bytes of other code
// pages or UTF-8 above 0x7F, and DOS's 0x1A end byte; no other control
// byte. An index header has zero bytes: the high bytes of its page numbers
// and key length, and the end of its key expression.
bool text(std::span<const std::uint8_t> b) {
    return !b.empty() && std::all_of(b.begin(), b.end(), [](std::uint8_t c) {
        return (c >= 0x20 && c != 0x7F) || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == 0x1A;
    });
}

}  // namespace

std::optional<FileKind> recognize_file(std::span<const std::uint8_t> start) {
    for (const Signature& s : SIGNATURES) {
        if (starts_with(start, s.bytes)) return s.kind;
    }
    if (table_header(start)) return FileKind::dbase_table;
    if (text(start)) return FileKind::text;
    return std::nullopt;
}

std::string_view file_kind_name(FileKind kind) {
    switch (kind) {
        case FileKind::dbase_table: return "a dBASE table";
        case FileKind::png_image: return "a PNG image";
        case FileKind::jpeg_image: return "a JPEG image";
        case FileKind::gif_image: return "a GIF image";
        case FileKind::zip_archive: return "a ZIP archive";
        case FileKind::gzip_file: return "a gzip file";
        case FileKind::pdf_document: return "a PDF document";
        case FileKind::text: return "a text file";
    }
    return "a file of another kind";
}

}  // namespace keyrake
