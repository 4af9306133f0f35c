#include "cdx_paths.hpp"

#include "failing_sink.hpp"
#include "main/run.hpp"
#include "memory_files.hpp"

namespace keyrake::testing {

PathOutcome dump_cdx_path(const Bytes& index, Delivery delivery, bool in_blocks, std::size_t fail_at,
                          std::size_t kept_of_failed, bool classic) {
    MemoryFileSystem files(index);
    FailingSink sink(fail_at, kept_of_failed);
    cdx::CdxTextReport text(sink, delivery);
    CdxPassOn<cdx::CdxTextReport> report(text, in_blocks);
    int status = cdx::dump_cdx(classic ? "test.idx" : "test.cdx", files, std::nullopt, report, classic);
    text.deliver();
    if (text.failed()) status = EXIT_ERROR;
    return {status, text.bytes_printed(), std::move(sink.text), std::move(sink.sizes), report.nodes_in_blocks};
}

PathOutcome dump_compound_cdx_path(const Bytes& index, Delivery delivery, bool in_blocks, std::size_t fail_at,
                                   std::size_t kept_of_failed) {
    return dump_cdx_path(index, delivery, in_blocks, fail_at, kept_of_failed, false);
}

PathOutcome dump_idx_path(const Bytes& index, Delivery delivery, bool in_blocks, std::size_t fail_at,
                          std::size_t kept_of_failed) {
    return dump_cdx_path(index, delivery, in_blocks, fail_at, kept_of_failed, true);
}

}  // namespace keyrake::testing
