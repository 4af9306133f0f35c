// The real files the corpus tests read in place: their bytes, which of them
// a test takes, and counts in what the tools say of them.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>

#include "index_builder.hpp"  // Bytes

namespace keyrake::testing {

// The file's bytes; none when it cannot be read.
inline Bytes read_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Whether the path ends in one of `extensions` (each in lower case, with its
// dot), in any case: the corpus names its files as their makers did.
inline bool has_extension(const std::filesystem::path& path, std::initializer_list<std::string_view> extensions) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(extensions.begin(), extensions.end(), extension) != extensions.end();
}

// How often `what` stands in `text`, no two overlapping.
inline std::size_t occurrences(std::string_view text, std::string_view what) {
    std::size_t n = 0;
    for (std::size_t at = 0; (at = text.find(what, at)) != std::string_view::npos; at += what.size()) ++n;
    return n;
}

}  // namespace keyrake::testing
