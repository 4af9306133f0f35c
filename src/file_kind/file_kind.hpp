// What a file's first bytes show it to be, when they plainly belong to a
// format of its own: a dBASE table, an image, an archive, a document, or
// text. Decided from the bytes alone, by signatures and by the shape of a
// table's header; anything else is not named. An index has no signature,
// so a caller that wants to know whether bytes are no index asks this only
// once they fail to read as one.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace keyrake {

enum class FileKind {
    dbase_table,
    png_image,
    jpeg_image,
    gif_image,
    zip_archive,
    gzip_file,
    pdf_document,
    text,
};

// The kind the bytes at a file's start (as many as it has, up to a page or
// so) show, if any.
std::optional<FileKind> recognize_file(std::span<const std::uint8_t> start);

// The kind in words, to follow "X is ": "a dBASE table".
std::string_view file_kind_name(FileKind kind);

}  // namespace keyrake
