#pragma once
// What the framing of a clip edit decides from pictures of the clip: the black bars of a few
// small frames, the vision findings of up to 30 frames, and the "subject" note that tells the AI
// whether the crop keeps the subject and how to change the outcome.
#include "Tavlen/media/perception/AIBlackBars.h"
#include "Tavlen/media/perception/AIFollowSubject.h"
#include "Tavlen/media/perception/AISubjectFocus.h"
#include "mcp-kit/JSONValue.h"

#include <functional>
#include <optional>
#include <vector>

namespace tavlen {

struct EditClip;
class OperationQueue;

namespace AIFramingEvidence {

inline constexpr long long kBlackBarFrames = 5;
inline constexpr int kBlackBarFrameSize = 320;
inline constexpr int kSubjectFrameSize = 640;

// 1 for a still image, else twice the clip's timeline length, rounded, kept to 5…30.
long long subjectSampleCount(const EditClip& clip);

// Blocking forms, for a worker thread: the combined black-bar reading (nothing when no sampled
// frame could be read), and the frames' findings in time order, each frame's vision analysis
// awaited on the analysis queue before the next is handed to it.
std::optional<AIBlackBars::Bars> measureBlackBars(const EditClip& clip);
std::vector<AIFollowSubject::Sample> collectSubjectSamples(const EditClip& clip);

// The same on the framing executor (at most two samplers at once); `done` runs on the main thread.
void blackBars(const EditClip& clip, std::function<void(std::optional<AIBlackBars::Bars>)> done);
void subjectSamples(const EditClip& clip, std::function<void(std::vector<AIFollowSubject::Sample>)> done);
OperationQueue& executor();

// The "subject" value of the framing report. `followKeys` is the number of position keyframes
// when the crop follows the subject; the window is the crop's size in source fractions.
mcpkit::JSONValue subjectJSON(const AISubjectFocus::Choice& focus, std::optional<int> followKeys, double windowWidth,
                              double windowHeight);

}  // namespace AIFramingEvidence
}  // namespace tavlen
