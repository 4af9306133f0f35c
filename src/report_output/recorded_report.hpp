// The report as plain data, for checks of a run's structure and for
// drawing the tree: every event kept as it was told.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report_output/report_events.hpp"

namespace keyrake {

struct RecordedHeader {
    std::uint32_t root_page = 0;
    std::uint32_t total_pages = 0;
    std::uint16_t key_length = 0;
    std::uint16_t max_keys = 0;
    std::uint16_t key_type = 0;
    std::uint32_t key_record_size = 0;
    std::int8_t unique_flag = 0;
    std::string key_expression;  // up to its zero byte
};

struct RecordedEntry {
    std::uint32_t left_page = 0;
    std::uint32_t record_number = 0;
    std::vector<std::uint8_t> key;  // the shown bytes, as the entry gave them
    KeyKind kind = KeyKind::character;
};

struct RecordedPage {
    std::uint32_t page_number = 0;
    unsigned depth = 0;
    std::uint32_t key_count = 0;
    std::vector<RecordedEntry> entries;  // all, or only the first and last
    std::uint32_t entries_listed = 0;    // how many the page listed
    std::optional<std::uint32_t> right_page;  // none when the page stopped the walk
};

struct RecordedReport {
    bool usage = false;
    std::optional<std::string> unreadable_path;
    OpenFailure unreadable_why = OpenFailure::none;
    std::optional<RecordedHeader> header;
    std::vector<RecordedPage> pages;  // in walk order
    std::optional<WalkStop> stop;
    bool complete = false;
};

class ReportRecorder final : public ReportEvents {
public:
    enum class Entries {
        all,
        first_and_last,  // enough to name a page's key range, for huge indexes
    };

    explicit ReportRecorder(Entries keep = Entries::all) : keep_(keep) {}

    void usage() override { report_.usage = true; }
    void header_unreadable(std::string_view path, OpenFailure why) override;
    void header(const IndexHeader& header) override;
    void page_head(std::uint32_t page_number, unsigned depth, std::uint32_t key_count) override;
    void entry(const KeyEntry& entry) override;
    void right_page(std::uint32_t right_page) override;
    void walk_stopped(const WalkStop& stop) override { report_.stop = stop; }
    void complete() override { report_.complete = true; }

    const RecordedReport& report() const { return report_; }

private:
    Entries keep_;
    RecordedReport report_;
};

// Feeds every event to two reports, the text and the record of one run.
// A report that notes more of the run derives from it.
class ReportTee : public ReportEvents {
public:
    ReportTee(ReportEvents& first, ReportEvents& second) : first_(first), second_(second) {}

    void usage() override { first_.usage(), second_.usage(); }
    void header_unreadable(std::string_view path, OpenFailure why) override {
        first_.header_unreadable(path, why), second_.header_unreadable(path, why);
    }
    void header(const IndexHeader& h) override { first_.header(h), second_.header(h); }
    void page_head(std::uint32_t page, unsigned depth, std::uint32_t count) override {
        first_.page_head(page, depth, count), second_.page_head(page, depth, count);
    }
    void entry(const KeyEntry& e) override { first_.entry(e), second_.entry(e); }
    void right_page(std::uint32_t page) override { first_.right_page(page), second_.right_page(page); }
    bool takes_sound_entries() const override {
        return first_.takes_sound_entries() || second_.takes_sound_entries();
    }
    void sound_entries(const SoundEntries& entries) override {
        first_.sound_entries(entries), second_.sound_entries(entries);
    }
    void walk_stopped(const WalkStop& stop) override {
        first_.walk_stopped(stop), second_.walk_stopped(stop);
    }
    void complete() override { first_.complete(), second_.complete(); }
    bool failed() const override { return first_.failed() || second_.failed(); }

private:
    ReportEvents& first_;
    ReportEvents& second_;
};

}  // namespace keyrake
