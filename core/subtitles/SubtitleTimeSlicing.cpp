/*
 * Works out what stacked cue layers show at one instant, and cuts time into slices from that.
 * display joins the plain text of the cues active at a time; timeline gathers the instants where
 * the picture can change and asks display once per interval. text and slices go the same way with
 * highlighting off.
 */
#include "core/subtitles/SubtitleTimeSlicing.h"

#include <algorithm>

#include "core/subtitles/SubtitleCueWords.h"
#include "core/subtitles/SubtitleHashing.h"
#include "core/subtitles/SubtitleSerializer.h"
#include "platform/text/Utf16.h"

namespace tavlen::SubtitleTimeSlicing {

namespace {

// The cues of one layer on screen at t, in list order.
std::vector<const SubtitleCue*> active(double t, const std::vector<SubtitleCue>& cues) {
    std::vector<const SubtitleCue*> out;
    // The end is excluded, so of the cues 0-2 and 2-4 only the second is on at t = 2.
    for (const auto& c : cues)
        if (c.start <= t && t < c.end) out.push_back(&c);
    return out;
}

}  // namespace

std::optional<SubtitleDisplay> display(double t, const Layers& layers, bool highlighting) {
    SubtitleDisplay d;
    for (const auto& layer : layers) {
        const auto on = active(t, layer);
        // Within a layer the cue later in the list is written first, above the earlier ones.
        for (auto it = on.rbegin(); it != on.rend(); ++it) {
            const SubtitleCue& cue = **it;
            const std::string line = SubtitleSerializer::plainText(cue.text);
            // A cue without visible text adds neither a blank line nor a highlight.
            if (line.empty()) continue;
            if (!d.text.empty()) d.text += '\n';
            if (highlighting) {
                if (auto r = SubtitleCueWords::activeRange(cue, t)) {
                    // The range counts from the start of this cue's line, so it moves by what
                    // d.text already holds, separator included: after "Hi" and LF, location 0
                    // becomes 3. The line itself must therefore be appended afterwards.
                    r->location += platform::text::utf16Length(d.text);
                    d.highlights.push_back(*r);
                }
            }
            d.text += line;
        }
    }
    if (d.text.empty()) return std::nullopt;
    return d;
}

std::optional<std::string> text(double t, const Layers& layers) {
    if (auto d = display(t, layers, false)) return d->text;
    return std::nullopt;
}

std::vector<SubtitleSlice> timeline(const Layers& layers, bool highlighting) {
    std::vector<double> instants;
    for (const auto& layer : layers)
        for (const auto& c : layer) {
            instants.push_back(c.start);
            instants.push_back(c.end);
            if (highlighting)
                for (double t : SubtitleCueWords::changeTimes(c)) instants.push_back(t);
        }
    // A NaN time is no instant; -0 and +0 are the same one.
    std::erase_if(instants, [](double t) { return t != t; });
    for (double& t : instants)
        if (t == 0) t = 0;
    // unique drops only neighbouring duplicates, so the sort comes first; a NaN left in would
    // break the ordering sort relies on.
    std::sort(instants.begin(), instants.end());
    instants.erase(std::unique(instants.begin(), instants.end()), instants.end());

    std::vector<SubtitleSlice> out;
    for (std::size_t i = 0; i + 1 < instants.size(); ++i) {
        const double a = instants[i], b = instants[i + 1];
        // No cue starts or ends between a and b, so the picture at a stands for the whole
        // interval.
        auto d = display(a, layers, highlighting);
        if (!d) continue;
        // Equal neighbours grow into one slice: the same text in 0-2 and 2-4 gives 0-4. Across a
        // gap the ends differ, so the slices stay apart.
        if (!out.empty() && out.back().end == a && out.back().display == *d)
            out.back().end = b;
        else
            out.push_back({a, b, std::move(*d)});
    }
    return out;
}

SubtitleCue plainCue(const SubtitleSlice& slice, std::int64_t index) {
    SubtitleCue cue;
    cue.id = platform::Uuid::random();
    cue.index = index;
    cue.start = slice.start;
    cue.end = slice.end;
    cue.text = slice.display.text;
    cue.styleName = "Default";
    return cue;
}

std::vector<SubtitleCue> slices(const Layers& layers) {
    std::vector<SubtitleCue> out;
    std::int64_t index = 1;
    for (const auto& s : timeline(layers, false)) out.push_back(plainCue(s, index++));
    return out;
}

}  // namespace tavlen::SubtitleTimeSlicing

std::size_t std::hash<tavlen::SubtitleDisplay>::operator()(const tavlen::SubtitleDisplay& d) const noexcept {
    std::size_t h = 0;
    tavlen::hashCombine(h, d.text);
    tavlen::hashCombine(h, d.highlights);
    return h;
}

std::size_t std::hash<tavlen::SubtitleSlice>::operator()(const tavlen::SubtitleSlice& s) const noexcept {
    std::size_t h = 0;
    tavlen::hashCombine(h, s.start);
    tavlen::hashCombine(h, s.end);
    tavlen::hashCombine(h, s.display);
    return h;
}
