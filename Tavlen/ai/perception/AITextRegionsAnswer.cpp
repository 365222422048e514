/*
 * Turns a text-regions report into the JSON object the AI reads, with a key for each kind of
 * finding the report has. Boxes keep the report's coordinates; only the band's times go through
 * timelineTime. AITextCoverAdvice::addCoverAdvice later finds subtitle_band and fixed_text by
 * these names and pairs the fixed texts by position, so names and order must change in both places
 * together.
 */
#include "Tavlen/ai/perception/AITextRegionsAnswer.h"
#include "Tavlen/ai/router/AIToolUtilities.h"

#include <charconv>
#include <cmath>

namespace tavlen {

namespace {

using mcpkit::JSONValue;

// Halves go away from zero: 0.125 with two decimals becomes 0.13.
double rounded(double v, int decimals) {
    const double f = std::pow(10.0, decimals);
    return std::round(v * f) / f;
}

// As "%.2f" writes it, without the locale.
}  // namespace

// Each number is rounded by itself, so edges can drift: x 0.124 and width 0.124 end at 0.24 here
// instead of 0.248. Calculations should start from the report's box.
JSONValue AITextRegionsAnswer::box(const TimelineRect& r) {
    return JSONValue::array({rounded(r.x, 2), rounded(r.y, 2), rounded(r.width, 2), rounded(r.height, 2)});
}

JSONValue AITextRegionsAnswer::fixedAnswer(const AITextRegions::Fixed& f) {
    JSONValue::Object o{{"text", f.text}, {"box", box(f.box)}, {"in_frames", rounded(f.coverage, 2)}};
    // A text that stays put has neither moves nor places; a missing key means it does not jump.
    if (!f.places.empty()) {
        o["moves"] = true;
        JSONValue::Array places;
        for (const TimelineRect& p : f.places) places.push_back(box(p));
        o["places"] = JSONValue(std::move(places));
    }
    return JSONValue(std::move(o));
}

JSONValue::Object AITextRegionsAnswer::answer(const AITextRegions::Report& report,
                                              const std::function<double(double)>& timelineTime) {
    JSONValue::Object o;
    if (report.band) {
        const AITextRegions::Band& b = *report.band;
        // The crop in the hint reaches 0.01 above the band: a box at y 0.85 gives 1 - 0.85 + 0.01
        // = 0.16.
        o["subtitle_band"] = JSONValue::object(
            {{"where", "bottom"},
             {"box", box(b.box)},
             {"in_frames", rounded(b.coverage, 2)},
             {"from", rounded(timelineTime(b.from), 3)},
             {"to", rounded(timelineTime(b.to), 3)},
             {"hint", "Subtitles burned into the picture. Put new subtitles elsewhere (edit_subtitles style), or cut "
                      "them off with edit_clip crop bottom " +
                          twoDecimals(1 - b.box.y + 0.01) +
                          ". The crop takes off everything in that strip, also a slide's own text near the bottom "
                          "edge: look at a few frames after cropping."}});
    }
    if (!report.fixed.empty()) {
        JSONValue::Array list;
        for (const auto& f : report.fixed) list.push_back(fixedAnswer(f));
        o["fixed_text"] = JSONValue(std::move(list));
        o["fixed_text_hint"] =
            "Text that keeps coming back: a watermark, a logo, a fixed title or an app's own labels (moves=true: it "
            "jumps between places). Small or faint marks and logos without text can be missed; look at a few frames "
            "to be sure.";
    }
    if (report.heavy) {
        o["text_heavy"] = JSONValue::object(
            {{"box", box(report.heavy->box)},
             {"in_frames", rounded(report.heavy->coverage, 2)},
             {"hint", "Slides or a screen full of text. To reframe for 9:16 use edit_clip fit=fill focus=text (it says "
                      "how much text falls outside); fit=fit keeps all of it."}});
    }
    // Has to come after all the sections, since only then does an empty object mean that nothing
    // was found.
    if (o.empty()) o["found"] = "No text stays on screen.";
    return o;
}

}  // namespace tavlen
