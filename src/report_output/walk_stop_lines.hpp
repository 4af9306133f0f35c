// The lines for the stops every format's walk shares: a page it cannot
// read, a child already on the path, a tree too deep, more visits than the
// file has pages, no memory for a page. The formats differ only in how they
// name a page; each puts these beside the lines of its own reasons in one
// visitor, so that a shared stop reads alike in every format.
#pragma once

#include <cstdint>

#include "report_output/format_string.hpp"
#include "report_output/report_events.hpp"
#include "report_output/report_printer.hpp"

namespace keyrake {

// The words of one format: Place, how an error names the page it stopped
// at ("page at offset"); Child, how it names a child ("child page"); Pages,
// the format's pages in the plural ("pages"); Needed, what "no memory for"
// names ("the page at offset"). Each is followed by its number.
template <FormatText Place, FormatText Child, FormatText Pages, FormatText Needed>
struct WalkStopLines {
    ReportPrinter& printer;
    std::uint32_t page;

    void operator()(const PageUnreadable&) const {
        printer.print<FormatText{"Error reading "} + Place + FormatText{" %lx\n"}>(page);
    }
    void operator()(const ChildOnPath& s) const {
        printer.print<in_page() + Child + FormatText{" %lx is already on the path from the root\n"}>(page,
                                                                                                   s.child);
    }
    void operator()(const TooDeep& s) const {
        printer.print<in_page() + Child + FormatText{" %lx lies deeper than %d levels\n"}>(
            page, s.child, static_cast<std::int16_t>(s.levels));
    }
    void operator()(const TooManyVisits&) const {
        printer.print<in_page() + FormatText{"the walk has visited more "} + Pages +
                      FormatText{" than the file holds\n"}>(page);
    }
    void operator()(const NoMemory&) const {
        printer.print<FormatText{"Error: no memory for "} + Needed + FormatText{" %lx\n"}>(page);
    }

private:
    // "Error in page at offset %lx: ", the start of a line about the page.
    static consteval auto in_page() { return FormatText{"Error in "} + Place + FormatText{" %lx: "}; }
};

}  // namespace keyrake
