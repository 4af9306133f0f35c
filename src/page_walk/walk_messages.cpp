#include "page_walk/walk_messages.hpp"

namespace keyrake {

void print_walk_stop(Report& report, const WalkOutcome& outcome) {
    const std::uint32_t page = outcome.page;
    const std::uint32_t detail = outcome.detail;
    switch (outcome.stop) {
    case WalkStop::complete:
    case WalkStop::output_failed:
        return;
    case WalkStop::page_unreadable:
        report.print<"Error reading page number %lx\n">(page);
        return;
    case WalkStop::too_many_keys:
        report.print<"Error in page number %lx: %lx keys cannot fit in a page\n">(page, detail);
        return;
    case WalkStop::key_past_end:
        report.print<"Error in page number %lx: key %lx runs past the end of the page\n">(page,
                                                                                        detail);
        return;
    case WalkStop::right_pointer_past_end:
        report.print<"Error in page number %lx: right page runs past the end of the page\n">(page);
        return;
    case WalkStop::loop:
        report.print<"Error in page number %lx: child page %lx is already on the path from the "
                     "root\n">(page, detail);
        return;
    case WalkStop::too_deep:
        report.print<"Error in page number %lx: child page %lx lies deeper than 64 levels\n">(
            page, detail);
        return;
    case WalkStop::too_many_visits:
        report.print<"Error in page number %lx: the walk has visited more pages than the file "
                     "holds\n">(page);
        return;
    case WalkStop::no_memory:
        report.print<"Error: no memory for page number %lx\n">(page);
        return;
    }
}

}  // namespace keyrake
