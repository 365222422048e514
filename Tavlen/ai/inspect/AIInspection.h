#pragma once
// What an inspection of a finished edit reports and the checks that need no media: the suspect
// record, the time ranges an inspection looks at, silences and loud endings of the mix,
// audio that sounds twice, subtitle timing, ink and overlaps, the picture sample times, the
// near-black test and the order of review. Values in, values out; no state, no files.
#include "mcp-kit/JSONValue.h"
#include "platform/audio/AudioEngineConfig.h"
#include "platform/system/Uuid.h"
#include "Tavlen/ai/audio/AIAudioLevels.h"

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavlen {

struct BurnInStyle;
struct TimelineState;

namespace AIInspection {

struct Finding {
    std::string kind;
    double from = 0;
    double to = 0;
    std::string reason;
    std::vector<platform::Uuid> items;

    mcpkit::JSONValue json(std::size_t idLength) const;
    friend bool operator==(const Finding&, const Finding&) = default;
};

using Range = std::pair<double, double>;

struct Ranges {
    std::vector<Range> ranges;
    double duration = 0;
};

// The seams and the last 3 s, or the one range asked for. Throws AIToolError.
Ranges ranges(const TimelineState& state, std::optional<double> from, std::optional<double> to);
std::vector<Range> mergedRanges(std::vector<Range> ranges);
mcpkit::JSONValue rangesJSON(const std::vector<Range>& ranges);
// Halves away from zero, to 0.001.
double millis(double value);
// Whether t lies in some range, both ends included.
bool inside(const std::vector<Range>& ranges, double t);

std::vector<Finding> mixSilences(const std::vector<AIAudioLevels::Window>& windows, const std::vector<Range>& ranges,
                                 double silenceDB, double minimumSilence);
// The "audio_cutoff" of a mix still loud in its last window, when the end is checked.
std::optional<Finding> finalWindow(const std::vector<AIAudioLevels::Window>& windows,
                                   const std::vector<Range>& ranges, double duration);

std::vector<Finding> concurrentAudio(const std::vector<platform::audio::AudioEngineConfig::Track>& tracks,
                                     const std::vector<Range>& ranges, double master);

// A cue's box on the canvas: x, y, width, height in fractions from the top left.
struct Box {
    double x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const Box&, const Box&) = default;
};
using CueBoxes = std::map<platform::Uuid, Box>;
// The boxes of the lines drawn with this style on the state's canvas, by cue id.
CueBoxes cueBoxes(const TimelineState& state, const BurnInStyle& style);
std::vector<Finding> subtitleFindings(const TimelineState& state, const CueBoxes& boxes,
                                      const std::vector<Range>& ranges, double duration);

struct PictureTimes {
    std::vector<double> times;
    int omitted = 0;
};
PictureTimes pictureTimes(const std::vector<Range>& ranges, std::size_t limit, double duration, double frameStep);

// More than 99.5 % of the pixels at 16 or less; nothing without pixels.
bool isNearBlack(const std::vector<std::uint8_t>& pixels);

std::vector<Finding> tailFirst(std::vector<Finding> findings, double duration);
// Up to 6 distinct times to picture, from the review order, within 0 … the last frame.
std::vector<double> screenshotTimes(const std::vector<Finding>& review, double duration, double frameStep);
// Up to 6 audio findings of the review order, each middle at least 0.25 s from those kept.
std::vector<Finding> auditionCandidates(const std::vector<Finding>& review);
// The at most 3 s heard around a finding's middle, kept inside the timeline.
Range auditionSpan(double middle, double duration);
void sortByStart(std::vector<Finding>& findings);

}  // namespace AIInspection

}  // namespace tavlen
