// Notes on the header's fields that the walk does not depend on: they may
// explain damage, or only show an odd writer.
#pragma once

#include <cstdint>

#include "index_check/finding.hpp"
#include "index_format/index_header.hpp"

namespace keyrake::check {

// `file_pages` is the number of pages the file stores, the header page included.
void note_header(const IndexHeader& header, std::uint64_t file_pages, FindingSink& findings);

}  // namespace keyrake::check
