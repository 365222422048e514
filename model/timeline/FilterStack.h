#pragma once
// The looks in force at one time, in stacking order: the first entry is applied first, each
// later one to the result of the one before. Entries too weak to show are left out.
#include "model/timeline/FilterClip.h"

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

    FilterStack() = default;
    explicit FilterStack(const std::vector<Entry>& all) {
        for (const Entry& e : all)
            if (e.strength > kWeakest) entries.push_back(e);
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
