#pragma once
// Text burned into a video's picture, told apart from the lines recognised in frames sampled
// across it: the subtitle band (changing lines in the bottom centre), fixed texts (watermarks,
// logos, titles that keep coming back in one or a few places) and heavy text (slides, screens
// full of text). Pure arithmetic over recognised boxes; it never reads pictures.
#include "Tavlen/media/perception/AIVision.h"

#include <optional>
#include <string>
#include <vector>

namespace tavlen {

struct AITextRegions {
    struct Frame {
        double time = 0;  // seconds in the source file
        std::vector<AIVision::Text> texts;
    };
    struct Band {
        TimelineRect box;
        double coverage = 0;
        double from = 0;
        double to = 0;
        friend bool operator==(const Band&, const Band&) = default;
    };
    struct Fixed {
        std::string text;
        TimelineRect box;
        double coverage = 0;
        std::vector<TimelineRect> places;  // empty when the text stays in one place
        friend bool operator==(const Fixed&, const Fixed&) = default;
    };
    struct Heavy {
        double coverage = 0;
        TimelineRect box;
        friend bool operator==(const Heavy&, const Heavy&) = default;
    };
    struct Report {
        std::optional<Band> band;
        std::vector<Fixed> fixed;  // at most 4, highest coverage first
        std::optional<Heavy> heavy;
        friend bool operator==(const Report&, const Report&) = default;
    };

    struct Occurrence {
        int frameIndex = 0;
        std::string string;
        TimelineRect box;
    };
    struct Candidate {
        std::string key;
        std::string text;
        TimelineRect box;
        double coverage = 0;
        std::vector<TimelineRect> places;
    };

    static Report report(const std::vector<Frame>& frames);

    // Lower-cased, letters and numbers only: forms that differ in case, spacing or punctuation
    // share one key.
    static std::string key(const std::string& text);
    static double percentile(const std::vector<double>& values, double q);
    static std::string mostCommon(const std::vector<std::string>& strings);
    static std::vector<Candidate> fixedCandidates(const std::vector<Frame>& frames);
    static std::optional<Band> subtitleBand(const std::vector<Frame>& frames);
    // The candidate lines of each frame that shows any, in frame order.
    static std::vector<TimelineRect> bandLineBoxes(const std::vector<std::vector<AIVision::Text>>& linesPerFrame);
    static std::vector<Fixed> mergeFixed(std::vector<Fixed> records);
    static std::optional<Heavy> heavyText(const std::vector<Frame>& frames, const std::optional<Band>& band);
};

}  // namespace tavlen
