/*
 * Joins the build's telephone number into the format literal, so the whole line is parsed while
 * compiling.
 */
#include "report_output/credit_line.hpp"

#ifndef KEYRAKE_BBS_PHONE
#error "KEYRAKE_BBS_PHONE must be set by the build, as (NNN) NNN-NNNN"
#endif

namespace keyrake {

int print_credit_line(Report& report) {
    return report.print<"Courtesy of Corvane BBS " KEYRAKE_BBS_PHONE "\n">();
}

}  // namespace keyrake
