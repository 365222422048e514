/*
 * Extends an existing answer with the canvas rectangles and timeline seconds that would hide
 * burned-in text. addCoverAdvice expects the answer to hold subtitle_band and fixed_text already,
 * built from the same report as AITextRegionsAnswer::answer does, and adds nothing where an entry
 * is missing. Each box is mapped to the canvas by textCoverBox and then written as centre and size
 * by coverValue; a box without a mapping gets no cover.
 */
#include "Tavlen/ai/perception/AITextCoverAdvice.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace {

using mcpkit::JSONValue;

double rounded3(double v) { return std::round(v * 1000) / 1000; }

}  // namespace

JSONValue::Object AITextCoverAdvice::coverValue(const TimelineRect& b, double margin) {
    // Works on edges, so the centre shifts when a side is cut off at the canvas: x 0 and width 0.1
    // with margin 0.01 give edges 0 and 0.11, thus centre 0.055 and width 0.11.
    const double x0 = std::max(b.x - margin, 0.0), y0 = std::max(b.y - margin, 0.0);
    const double x1 = std::min(b.x + b.width + margin, 1.0), y1 = std::min(b.y + b.height + margin, 1.0);
    return {{"x", rounded3((x0 + x1) / 2)},
            {"y", rounded3((y0 + y1) / 2)},
            {"width", rounded3(x1 - x0)},
            {"height", rounded3(y1 - y0)}};
}

void AITextCoverAdvice::addCoverAdvice(JSONValue::Object& answer, const AITextRegions::Report& report,
                                       const EditClip& clip, const std::function<double(double)>& timelineTime,
                                       double W, double H) {
    bool wrote = false;
    if (report.band) {
        auto entry = answer.find("subtitle_band");
        if (entry != answer.end() && entry->second.isObject()) {
            // The strip runs from just above the band to the bottom of the picture: a band at y
            // 0.85 gives top 0.84 and height 0.16. The margin is already in it, hence the 0 passed
            // to coverValue.
            const double top = std::max(report.band->box.y - 0.01, 0.0);
            if (const auto mapped = textCoverBox({0, top, 1, 1 - top}, clip, W, H)) {
                JSONValue::Object cover = coverValue(*mapped, 0);
                const double from = timelineTime(report.band->from), to = timelineTime(report.band->to);
                cover["start"] = rounded3(from);
                // At least 0.2 s, so a band whose two times coincide still gets a cover with a
                // length.
                cover["duration"] = rounded3(std::max(to - from, 0.2));
                JSONValue::Object band = *entry->second.objectValue();
                band["cover"] = JSONValue(std::move(cover));
                entry->second = JSONValue(std::move(band));
                wrote = true;
            }
        }
    }
    auto fixedEntry = answer.find("fixed_text");
    if (fixedEntry != answer.end() && fixedEntry->second.isArray()) {
        JSONValue::Array list = *fixedEntry->second.arrayValue();
        // Entries are paired with report.fixed by index, so the list must keep the report's order.
        for (std::size_t i = 0; i < list.size() && i < report.fixed.size(); ++i) {
            if (!list[i].isObject()) continue;
            const AITextRegions::Fixed& f = report.fixed[i];
            std::vector<TimelineRect> boxes{f.box};
            boxes.insert(boxes.end(), f.places.begin(), f.places.end());
            JSONValue::Array covers;
            for (const TimelineRect& b : boxes)
                if (const auto mapped = textCoverBox(b, clip, W, H)) {
                    JSONValue::Object cover = coverValue(*mapped, 0.01);
                    cover["start"] = rounded3(clip.timelineStart);
                    // The cover lasts as long as the clip: 10 source seconds at speed 2 take 5 on
                    // the timeline. The floor of 0.05 prevents a division by zero.
                    cover["duration"] = rounded3(clip.sourceDuration / std::max(clip.speed, 0.05));
                    covers.push_back(JSONValue(std::move(cover)));
                }
            if (covers.empty()) continue;
            JSONValue::Object item = *list[i].objectValue();
            // One cover is written as an object, several as an array, so a reader must accept
            // both.
            item["cover"] = covers.size() == 1 ? covers.front() : JSONValue(std::move(covers));
            list[i] = JSONValue(std::move(item));
            wrote = true;
        }
        fixedEntry->second = JSONValue(std::move(list));
    }
    if (wrote)
        answer["cover_hint"] =
            "To hide it without cropping: set_shape kind=blur (or mosaic) with the cover values (x, y, width, height "
            "are fractions of the canvas from the clip's current placement, start and duration are timeline seconds); "
            "the strip is the whole picture width because the scanned left and right are unreliable. Then look at the "
            "timeline to check it covers (the result is for a clip without animated placement; a watermark that jumps "
            "gets one cover per place).";
}

}  // namespace tavlen
