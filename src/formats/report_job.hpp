// keyrake's run of one file in the text report of its format: the report
// made on the job's output, the format's dump told to it, then delivered.
#pragma once

#include "formats/format_module.hpp"
#include "main/run.hpp"

namespace keyrake {

// `dump(report)` walks the file into the report and gives the exit status;
// a report that could not be written is no success, whatever the walk
// found.
template <typename Report, typename Dump>
int report_job(const DumpJob& job, Dump dump) {
    Report report(job.out, job.delivery);
    const int status = dump(report);
    report.deliver();
    return report.failed() ? EXIT_ERROR : status;
}

}  // namespace keyrake
