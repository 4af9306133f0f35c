#include "nsx_paths.hpp"

#include "failing_sink.hpp"
#include "main/run.hpp"
#include "memory_files.hpp"

namespace keyrake::testing {

PathOutcome dump_nsx_path(const Bytes& index, Delivery delivery, bool in_blocks, std::size_t fail_at,
                          std::size_t kept_of_failed) {
    MemoryFileSystem files(index);
    FailingSink sink(fail_at, kept_of_failed);
    nsx::NsxTextReport text(sink, delivery);
    NsxPassOn<nsx::NsxTextReport> report(text, in_blocks);
    int status = nsx::dump_nsx("test.nsx", files, report);
    text.deliver();
    if (text.failed()) status = EXIT_ERROR;
    return {status, text.bytes_printed(), std::move(sink.text), std::move(sink.sizes), report.pages_in_blocks};
}

}  // namespace keyrake::testing
