#pragma once
// The looks in force at one time, in stacking order: the first entry is applied first, each
// later one to the result of the one before. Entries too weak to show are left out, and
// strengths are held within 0...1.
#include "Tavlen/editor/timeline/FilterClip.h"

#include <vector>

namespace tavlen {

struct FilterStack {
    struct Entry {
        FilterPreset preset = FilterPreset::coldIron;
        double strength = 1;
        friend bool operator==(const Entry&, const Entry&) = default;
    };

    // Strengths at or below this show nothing.
    static constexpr double kWeakest = 0.0005;

    // A strength as a look is applied: within 0...1, and 0 for one that is not a number. A
    // stored look keeps what its file held (1.4, 1e300) until its next edit, so every use of
    // a strength goes through this.
    static double usableStrength(double strength) {
        if (!(strength > 0)) return 0;
        return strength > 1 ? 1 : strength;
    }

    FilterStack() = default;
    explicit FilterStack(const std::vector<Entry>& all) {
        for (const Entry& e : all) {
            // A damaged file's strength (1.4, 1e300, not a number) shows as the look at 0...1.
            const double strength = usableStrength(e.strength);
            if (strength > kWeakest) entries.push_back({e.preset, strength});
        }
    }
    // The stack of the look clips covering `t`, from clips already in stacking order (the
    // visible ones of a timeline, by layer, then start, then id text).
    static FilterStack at(const std::vector<FilterClip>& ordered, double t) {
        std::vector<Entry> all;
        for (const FilterClip& f : ordered)
            if (f.timelineStart <= t && t < f.timelineStart + f.duration) all.push_back({f.preset, f.strength});
        return FilterStack(all);
    }

    bool isEmpty() const { return entries.empty(); }

    std::vector<Entry> entries;
    friend bool operator==(const FilterStack&, const FilterStack&) = default;
};

}  // namespace tavlen
