// The report as text: every line the tool prints, in one place.
#pragma once

#include <cstdint>

#include "report_output/output_sink.hpp"
#include "report_output/report_events.hpp"
#include "report_output/report_printer.hpp"

namespace keyrake {

class TextReport final : public ReportEvents {
public:
    TextReport(OutputSink& sink, Delivery delivery) : printer_(sink, delivery) {}

    void usage() override;
    // --tag given for a file of one index: "Error: PATH is TITLE, which holds no tags".
    void no_tags(std::string_view path, std::string_view title);
    void header_unreadable(std::string_view path, OpenFailure why) override;
    void header(const IndexHeader& header) override;
    void page_head(std::uint32_t page_number, unsigned depth, std::uint32_t key_count) override;
    void entry(const KeyEntry& entry) override;
    void right_page(std::uint32_t right_page) override;
    // Written in blocks, a page's text is printed in one loop.
    bool takes_sound_entries() const override { return printer_.delivers_in_blocks(); }
    void sound_entries(const SoundEntries& entries) override;
    void walk_stopped(const WalkStop& stop) override;
    void complete() override;
    bool failed() const override { return printer_.failed(); }

    // Writes out everything printed so far; called at every end of a run.
    void deliver() { printer_.deliver(); }
    std::uint64_t bytes_printed() const { return printer_.bytes_printed(); }

private:
    template <FormatText KeyLine, typename Key>
    void entry_lines(const KeyEntry& entry, const Key& key);
    void credit_line();

    ReportPrinter printer_;
};

}  // namespace keyrake
