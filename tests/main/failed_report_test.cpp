// Every format's run: a sound file whose report cannot be written ends with
// status 1, as a full disk must never pass for a complete report.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "support/cdx_builder.hpp"
#include "support/failing_sink.hpp"
#include "support/mdx_builder.hpp"
#include "support/memory_files.hpp"
#include "support/nsx_builder.hpp"
#include "support/ntx_builder.hpp"
#include "support/run_tool.hpp"

namespace keyrake::testing {
namespace {

CdxTagFields two_names() {
    return CdxTagFields{.name = "NAME", .key_length = 6, .key_expression = "NAME",
                        .keys = {{"ALPHA", 2}, {"BRAVO", 1}}};
}

struct SoundFile {
    std::string_view path;  // its extension chooses the format
    Bytes bytes;
};

SoundFile sound_file(std::string_view extension) {
    if (extension == ".ndx") {
        return {"test.ndx", IndexBuilder({.key_type = 0, .key_record_size = 20})
                                .page(1, {.entries = {{0, 1, text_key("ALPHA", 10)}}})
                                .bytes()};
    }
    if (extension == ".ntx") return {"test.ntx", NtxBuilder().page(0x400, {.items = {{0, 1, "ALPHA"}}}).bytes()};
    if (extension == ".cdx") return {"test.cdx", CdxBuilder().tag(two_names()).compound()};
    if (extension == ".idx") return {"test.idx", CdxBuilder().tag(two_names()).single()};
    if (extension == ".mdx") {
        const MdxTagFields tag{.name = "NAME", .header_page = 4, .root = 6};
        return {"test.mdx", MdxBuilder({tag}).block(6, 0, {{1, padded_key("ALPHA", 10)}}).bytes()};
    }
    return {"test.nsx", three_level_nsx()};
}

class FailedReport : public ::testing::TestWithParam<std::string_view> {};

TEST_P(FailedReport, EndsWithStatusOneThoughTheFileIsSound) {
    const SoundFile file = sound_file(GetParam());
    const std::string_view args[] = {file.path};
    {
        MemoryFileSystem files(file.bytes);
        StringSink sink;
        ASSERT_EQ(run(args, files, sink, Delivery::in_blocks), 0) << sink.text;
    }
    for (const Delivery delivery : {Delivery::in_blocks, Delivery::each_call}) {
        MemoryFileSystem counted_files(file.bytes);
        FailingSink counted;
        ASSERT_EQ(run(args, counted_files, counted, delivery), 0);
        ASSERT_FALSE(counted.sizes.empty());
        // The first write, and the last alone: the walk is over by then,
        // and only the report knows that its end was lost.
        for (const std::size_t fail_at : {std::size_t{0}, counted.sizes.size() - 1}) {
            MemoryFileSystem files(file.bytes);
            FailingSink sink(fail_at);
            EXPECT_EQ(run(args, files, sink, delivery), 1) << "write " << fail_at << " failed";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, FailedReport,
                         ::testing::Values(".ndx", ".ntx", ".cdx", ".idx", ".mdx", ".nsx"),
                         [](const auto& info) { return std::string(info.param.substr(1)); });

}  // namespace
}  // namespace keyrake::testing
