#include <cstring>

#include "formats/mdx/mdx_check.hpp"

namespace keyrake::mdx {
namespace {

int compare_names(const TagEntry& a, const TagEntry& b) {
    const auto x = name_text(a.name), y = name_text(b.name);
    const std::size_t n = std::min(x.size(), y.size());
    const int c = n == 0 ? 0 : std::memcmp(x.data(), y.data(), n);
    if (c != 0) return c;
    return x.size() < y.size() ? -1 : x.size() > y.size() ? 1 : 0;
}

}  // namespace

// The tree is walked from the one tag whose back thread is 0, each thread
// followed once: a thread outside the table, a child whose back thread is
// not its parent, a name on the wrong side of an ancestor's, a tag reached
// twice or never, each marks that tag.
void note_tag_threads(std::span<const TagEntry> entries, check::FindingSink& findings) {
    const std::size_t n = entries.size();
    if (n == 0) return;
    bool any = false;
    for (const TagEntry& e : entries) any = any || e.left != 0 || e.right != 0 || e.back != 0;
    if (!any) {
        if (n > 1) {
            check::Finding f;
            f.kind = check::FindingKind::tag_threads_absent;
            f.count = static_cast<std::int64_t>(n);
            findings.found(f);
        }
        return;
    }
    std::vector<bool> bad(n, false), reached(n, false);
    std::size_t root = n;
    for (std::size_t i = 0; i < n; ++i) {
        if (entries[i].back == 0) {
            if (root == n) {
                root = i;
            } else {
                bad[i] = true;
            }
        }
    }
    struct Step {
        std::size_t tag;
        std::size_t low, high;  // the tags whose names bound this one's, n for none
    };
    std::vector<Step> stack;
    if (root < n) stack.push_back({root, n, n});
    while (!stack.empty()) {
        const Step step = stack.back();
        stack.pop_back();
        if (reached[step.tag]) {
            bad[step.tag] = true;
            continue;
        }
        reached[step.tag] = true;
        const TagEntry& e = entries[step.tag];
        if ((step.low < n && compare_names(e, entries[step.low]) <= 0) ||
            (step.high < n && compare_names(e, entries[step.high]) >= 0)) {
            bad[step.tag] = true;
        }
        const auto follow = [&](std::uint8_t thread, bool left) {
            if (thread == 0) return;
            if (thread > n || entries[thread - 1].back != step.tag + 1) {
                bad[step.tag] = true;
                return;
            }
            stack.push_back(left ? Step{std::size_t{thread} - 1, step.low, step.tag}
                                 : Step{std::size_t{thread} - 1, step.tag, step.high});
        };
        follow(e.left, true);
        follow(e.right, false);
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!bad[i] && reached[i]) continue;
        check::Finding f;
        f.kind = check::FindingKind::tag_threads;
        f.entry = static_cast<std::uint32_t>(i + 1);
        findings.found(f);
    }
}

}  // namespace keyrake::mdx
