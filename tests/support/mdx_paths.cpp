#include "mdx_paths.hpp"

#include "failing_sink.hpp"
#include "main/run.hpp"
#include "memory_files.hpp"

namespace keyrake::testing {

PathOutcome dump_mdx_path(const Bytes& index, Delivery delivery, bool in_blocks, std::size_t fail_at,
                          std::size_t kept_of_failed) {
    MemoryFileSystem files(index);
    FailingSink sink(fail_at, kept_of_failed);
    mdx::MdxTextReport text(sink, delivery);
    MdxPassOn<mdx::MdxTextReport> report(text, in_blocks);
    int status = mdx::dump_mdx("test.mdx", files, std::nullopt, report);
    text.deliver();
    if (text.failed()) status = EXIT_ERROR;
    return {status, text.bytes_printed(), std::move(sink.text), std::move(sink.sizes), report.blocks_in_blocks};
}

}  // namespace keyrake::testing
