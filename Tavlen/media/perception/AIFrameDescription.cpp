/*
 * Formats what was measured on one frame as a JSON object. The describePicture call shrinks the
 * picture, gathers its findings and grey copy, and hands both to describe, which measures no
 * picture content beyond average brightness and black bars. Apart from the time, a key is written
 * only when there is something to report, so readers must expect missing keys.
 */
#include "Tavlen/media/perception/AIFrameDescription.h"

#include "Tavlen/media/perception/ContactSheet.h"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace tavlen {

using mcpkit::JSONValue;

namespace {
// The scale sets the decimals: with 100, 0.127 becomes 12.7, then 13, then 0.13.
double rounded(double value, double scale) { return std::round(value * scale) / scale; }
}  // namespace

JSONValue AIFrameDescription::boxJSON(const TimelineRect& box) {
    return JSONValue::array(
        {rounded(box.x, 100), rounded(box.y, 100), rounded(box.width, 100), rounded(box.height, 100)});
}

JSONValue AIFrameDescription::describe(const Input& input) {
    JSONValue::Object object;
    object["time"] = rounded(input.time, 1000);
    const AIVision::Findings& vision = input.vision;
    if (!vision.labels.empty()) {
        JSONValue::Array shows;
        for (const auto& label : vision.labels) shows.emplace_back(label.name);
        object["shows"] = JSONValue(std::move(shows));
    }
    if (!vision.subject.faces.empty()) {
        // Sorts a copy by area, since the input is const, so that the cap of mostFaces drops the
        // smallest. The stable sort leaves faces of equal area in their found order.
        std::vector<TimelineRect> faces = vision.subject.faces;
        std::stable_sort(faces.begin(), faces.end(), [](const TimelineRect& a, const TimelineRect& b) {
            return a.width * a.height > b.width * b.height;
        });
        JSONValue::Array boxes;
        for (std::size_t i = 0; i < faces.size() && i < mostFaces; ++i) boxes.push_back(boxJSON(faces[i]));
        object["faces"] = JSONValue(std::move(boxes));
    }
    if (!vision.subject.people.empty()) object["people"] = static_cast<double>(vision.subject.people.size());
    // The same subject choice that the follow path makes, here without preferring text and with a
    // window of 1 by 1.
    if (const auto subject = AISubjectFocus::subject(vision.subject, false, 1, 1)) {
        object["subject"] = JSONValue::object({{"kind", std::string(AISubjectFocus::rawValue(subject->second))},
                                               {"x", rounded(subject->first.x, 100)},
                                               {"y", rounded(subject->first.y, 100)}});
    }
    if (!vision.texts.empty()) {
        JSONValue::Array texts;
        // Texts keep the order of the findings, so the cap drops the later ones whatever their
        // size.
        for (std::size_t i = 0; i < vision.texts.size() && i < mostTexts; ++i)
            texts.push_back(JSONValue::object({{"text", vision.texts[i].string}, {"box", boxJSON(vision.texts[i].box)}}));
        object["text"] = JSONValue(std::move(texts));
    }
    if (input.luma) {
        const auto& pixels = input.luma->pixels;
        double brightness = 0;
        // An empty grey copy reports 0 instead of dividing by zero. Otherwise a mean byte of 102
        // gives 0.4.
        if (!pixels.empty()) {
            double sum = 0;
            for (const std::uint8_t p : pixels) sum += p;
            brightness = std::round(sum / static_cast<double>(pixels.size()) / 255.0 * 100) / 100;
        }
        object["brightness"] = brightness;
        const auto bars = AIBlackBars::bars(*input.luma);
        // One side reaching 0.005 is enough to report the bars; when all four stay below that, the
        // key is left out.
        if (bars && std::max({bars->top, bars->bottom, bars->left, bars->right}) >= 0.005)
            object["black_bars"] = AIBlackBars::describe(bars);
    }
    return JSONValue(std::move(object));
}

JSONValue AIFrameDescription::describePicture(const QImage& frame, double time) {
    // Findings and grey copy both come from this one picture, which is the original frame when no
    // downscaled copy is returned.
    const QImage picture = ContactSheet::downscaled(frame, analysisSide).value_or(frame);
    Input input;
    input.time = time;
    input.vision = AIVision::findings(
        picture, AIVision::Wants{AIVision::Want::subjects, AIVision::Want::labels, AIVision::Want::text});
    input.luma = AIBlackBars::luma(picture, AIBlackBars::lumaSide);
    return describe(input);
}

}  // namespace tavlen
