#include "ntx_paths.hpp"

#include "failing_sink.hpp"
#include "main/run.hpp"
#include "memory_files.hpp"

namespace keyrake::testing {

PathOutcome dump_ntx_path(const Bytes& index, Delivery delivery, bool whole_pages, std::size_t fail_at,
                          std::size_t kept_of_failed) {
    MemoryFileSystem files(index);
    FailingSink sink(fail_at, kept_of_failed);
    ntx::NtxTextReport text(sink, delivery);
    NtxPassOn<ntx::NtxTextReport> report(text, whole_pages);
    int status = ntx::dump_ntx("test.ntx", files, report);
    text.deliver();
    if (text.failed()) status = EXIT_ERROR;
    return {status, text.bytes_printed(), std::move(sink.text), std::move(sink.sizes), report.whole_pages_told};
}

}  // namespace keyrake::testing
