#pragma once
// What one frame shows, as the small JSON object the look tool prints for it: its time, labels,
// faces, people, subject point, recognised text, brightness and black bars. Pure: the findings
// and the grey copy are measured by the caller.
#include "Tavlen/media/perception/AIBlackBars.h"
#include "Tavlen/media/perception/AIVision.h"
#include "mcp-kit/JSONValue.h"

#include <optional>

namespace tavlen {

struct AIFrameDescription {
    struct Input {
        double time = 0;
        std::optional<AIBlackBars::Luma> luma;
        AIVision::Findings vision;
    };
    static constexpr std::size_t mostFaces = 5;
    static constexpr std::size_t mostTexts = 6;

    static mcpkit::JSONValue describe(const Input& input);
    // The frame shrunk to at most 768 pixels, its findings (subjects, labels, text) and its grey
    // copy, described. Heavy and blocking: run it on the analysis media-read queue.
    static mcpkit::JSONValue describePicture(const QImage& frame, double time);
    static constexpr int analysisSide = 768;
    // [x, y, width, height], each rounded to 2 decimals.
    static mcpkit::JSONValue boxJSON(const TimelineRect& box);
};

}  // namespace tavlen
