// Told of each finding as the form is, with what the text form words it
// with: for a caller that shows the findings its own way (the web page)
// and wants them to say as much as the text lines do.
#pragma once

#include "index_check/entry_keys.hpp"
#include "index_check/finding.hpp"
#include "index_check/finding_text.hpp"

namespace keyrake::check {

class FindingWatcher {
public:
    virtual ~FindingWatcher() = default;
    // `keys` reads an entry's key again where the finding lacks it; null
    // when the format has no such reader.
    virtual void found(const Finding& finding, const TextContext& context, const EntryKeys* keys) = 0;
};

// The form's sink, and the watcher beside it when there is one.
class WatchedSink final : public FindingSink {
public:
    WatchedSink(FindingSink& form, FindingWatcher* watcher, const TextContext& context, const EntryKeys* keys)
        : form_(form), watcher_(watcher), context_(context), keys_(keys) {}
    void found(const Finding& finding) override {
        form_.found(finding);
        if (watcher_) watcher_->found(finding, context_, keys_);
    }

private:
    FindingSink& form_;
    FindingWatcher* watcher_;
    const TextContext& context_;
    const EntryKeys* keys_;
};

}  // namespace keyrake::check
