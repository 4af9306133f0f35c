// libFuzzer target: arbitrary bytes as the index file, the whole run made
// twice, once as the tool makes it (a page without damage printed in one
// loop) and once with every entry told on its own, through the calls a
// damaged page takes. Both must write the same bytes in writes of the same
// sizes, end with the same status and count the same report, also when the
// sink fails part way or takes only part of a write. A third run, to a
// terminal, must give the same bytes as the first when no write fails.
// The same bytes go through both ways of the .ntx, .nsx, .mdx and .cdx dumps too,
// to a file and to a terminal, whose writes must also match.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "main/run.hpp"
#include "report_output/text_report.hpp"
#include "support/cdx_paths.hpp"
#include "support/failing_sink.hpp"
#include "support/memory_files.hpp"
#include "support/mdx_paths.hpp"
#include "support/nsx_paths.hpp"
#include "support/ntx_paths.hpp"

namespace {

// Every event passed on as it comes, but a sound page's entries one by one:
// the default of ReportEvents, not the text report's own loop.
class OneByOne final : public keyrake::ReportEvents {
public:
    explicit OneByOne(keyrake::ReportEvents& to) : to_(to) {}

    void usage() override { to_.usage(); }
    void header_unreadable(std::string_view path, keyrake::OpenFailure why) override {
        to_.header_unreadable(path, why);
    }
    void header(const keyrake::IndexHeader& h) override { to_.header(h); }
    void page_head(std::uint32_t page, unsigned depth, std::uint32_t count) override {
        to_.page_head(page, depth, count);
    }
    void entry(const keyrake::KeyEntry& e) override { to_.entry(e); }
    void right_page(std::uint32_t page) override { to_.right_page(page); }
    void walk_stopped(const keyrake::WalkStop& stop) override { to_.walk_stopped(stop); }
    void complete() override { to_.complete(); }
    bool failed() const override { return to_.failed(); }

private:
    keyrake::ReportEvents& to_;
};

using keyrake::testing::FailingSink;

struct Outcome {
    int status;
    std::uint64_t printed;
    std::string text;
    std::vector<std::size_t> sizes;
};

// As run() with a sink: the report delivered, and a report that could not
// be written is no success.
Outcome run_text(const std::vector<std::uint8_t>& index, keyrake::Delivery delivery, bool one_by_one,
                 std::size_t fail_at, std::size_t kept_of_failed) {
    keyrake::testing::MemoryFileSystem files(index);
    FailingSink sink(fail_at, kept_of_failed);
    keyrake::TextReport text(sink, delivery);
    OneByOne split(text);
    const std::string_view args[] = {"fuzz.ndx"};
    int status = one_by_one ? keyrake::run(args, files, split) : keyrake::run(args, files, text);
    text.deliver();
    if (text.failed()) status = keyrake::EXIT_ERROR;
    return {status, text.bytes_printed(), std::move(sink.text), std::move(sink.sizes)};
}

Outcome of(keyrake::testing::PathOutcome o) {
    return {o.status, o.printed, std::move(o.text), std::move(o.sizes)};
}

void fail(const char* what, const Outcome& fast, const Outcome& reference) {
    std::fprintf(stderr,
                 "keyrake fuzz: %s (status %d and %d, %zu and %zu bytes, %zu and %zu writes, "
                 "%llu and %llu printed)\n",
                 what, fast.status, reference.status, fast.text.size(), reference.text.size(),
                 fast.sizes.size(), reference.sizes.size(),
                 static_cast<unsigned long long>(fast.printed),
                 static_cast<unsigned long long>(reference.printed));
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> index(data, data + size);
    // The last byte picks the failing write (none from 128 up) and how much
    // of it the sink takes: a page's bytes anyway, so the seeds stay indexes.
    const std::size_t pick = size > 0 ? data[size - 1] : 255;
    const std::size_t fail_at = pick < 128 ? pick % 32 : SIZE_MAX;
    const std::size_t kept = pick < 128 ? (pick * 37) % 513 : 0;

    const Outcome fast = run_text(index, keyrake::Delivery::in_blocks, false, fail_at, kept);
    const Outcome reference = run_text(index, keyrake::Delivery::in_blocks, true, fail_at, kept);
    if (fast.status != reference.status) fail("statuses differ", fast, reference);
    if (fast.sizes != reference.sizes) fail("write sizes differ", fast, reference);
    if (fast.text != reference.text) fail("bytes differ", fast, reference);
    if (fast.printed != reference.printed) fail("printed counts differ", fast, reference);

    if (fail_at == SIZE_MAX) {
        const Outcome terminal = run_text(index, keyrake::Delivery::each_call, false, SIZE_MAX, 0);
        if (terminal.status != fast.status) fail("terminal status differs", fast, terminal);
        if (terminal.text != fast.text) fail("terminal bytes differ", fast, terminal);
    }

    using keyrake::testing::dump_ntx_path;
    for (const keyrake::Delivery delivery : {keyrake::Delivery::in_blocks, keyrake::Delivery::each_call}) {
        const Outcome ntx_fast = of(dump_ntx_path(index, delivery, true, fail_at, kept));
        const Outcome ntx_reference = of(dump_ntx_path(index, delivery, false, fail_at, kept));
        if (ntx_fast.status != ntx_reference.status) fail(".ntx statuses differ", ntx_fast, ntx_reference);
        if (ntx_fast.sizes != ntx_reference.sizes) fail(".ntx write sizes differ", ntx_fast, ntx_reference);
        if (ntx_fast.text != ntx_reference.text) fail(".ntx bytes differ", ntx_fast, ntx_reference);
        if (ntx_fast.printed != ntx_reference.printed) fail(".ntx printed counts differ", ntx_fast, ntx_reference);
    }

    using keyrake::testing::dump_nsx_path;
    for (const keyrake::Delivery delivery : {keyrake::Delivery::in_blocks, keyrake::Delivery::each_call}) {
        const Outcome nsx_fast = of(dump_nsx_path(index, delivery, true, fail_at, kept));
        const Outcome nsx_reference = of(dump_nsx_path(index, delivery, false, fail_at, kept));
        if (nsx_fast.status != nsx_reference.status) fail(".nsx statuses differ", nsx_fast, nsx_reference);
        if (nsx_fast.sizes != nsx_reference.sizes) fail(".nsx write sizes differ", nsx_fast, nsx_reference);
        if (nsx_fast.text != nsx_reference.text) fail(".nsx bytes differ", nsx_fast, nsx_reference);
        if (nsx_fast.printed != nsx_reference.printed) fail(".nsx printed counts differ", nsx_fast, nsx_reference);
    }

    using keyrake::testing::dump_mdx_path;
    for (const keyrake::Delivery delivery : {keyrake::Delivery::in_blocks, keyrake::Delivery::each_call}) {
        const Outcome mdx_fast = of(dump_mdx_path(index, delivery, true, fail_at, kept));
        const Outcome mdx_reference = of(dump_mdx_path(index, delivery, false, fail_at, kept));
        if (mdx_fast.status != mdx_reference.status) fail(".mdx statuses differ", mdx_fast, mdx_reference);
        if (mdx_fast.sizes != mdx_reference.sizes) fail(".mdx write sizes differ", mdx_fast, mdx_reference);
        if (mdx_fast.text != mdx_reference.text) fail(".mdx bytes differ", mdx_fast, mdx_reference);
        if (mdx_fast.printed != mdx_reference.printed) fail(".mdx printed counts differ", mdx_fast, mdx_reference);
    }

    // As an .idx too, the non-compact form read where its header says so.
    using keyrake::testing::dump_cdx_path;
    for (const bool classic : {false, true}) {
        for (const keyrake::Delivery delivery : {keyrake::Delivery::in_blocks, keyrake::Delivery::each_call}) {
            const Outcome cdx_fast = of(dump_cdx_path(index, delivery, true, fail_at, kept, classic));
            const Outcome cdx_reference = of(dump_cdx_path(index, delivery, false, fail_at, kept, classic));
            if (cdx_fast.status != cdx_reference.status) fail(".cdx statuses differ", cdx_fast, cdx_reference);
            if (cdx_fast.sizes != cdx_reference.sizes) fail(".cdx write sizes differ", cdx_fast, cdx_reference);
            if (cdx_fast.text != cdx_reference.text) fail(".cdx bytes differ", cdx_fast, cdx_reference);
            if (cdx_fast.printed != cdx_reference.printed) fail(".cdx printed counts differ", cdx_fast, cdx_reference);
        }
    }
    return 0;
}
