/*
 * Samples frames of a clip, reduces them to a black-bar reading or a list of subject findings, and
 * words the chosen subject as JSON. The two callback forms copy the clip into a job on one shared
 * queue, where the blocking forms do the work. Subject sampling also waits on a second queue, the
 * media analysis one, once for each frame.
 */
#include "Tavlen/ai/clip/AIFramingEvidence.h"
#include "Tavlen/ai/export/AIExportNumbers.h"

#include "model/timeline/EditClip.h"
#include "Tavlen/media/read/MediaRead.h"
#include "Tavlen/media/perception/AIFrameSampler.h"
#include "Tavlen/media/perception/AIVision.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

namespace tavlen::AIFramingEvidence {

namespace {

using mcpkit::JSONValue;

}  // namespace

// Two samples per timeline second: 4 s gives 8, 1 s is raised to 5 and 60 s is held at 30.
long long subjectSampleCount(const EditClip& clip) {
    if (clip.isStillImage()) return 1;
    const double frames = std::round(clip.timelineDuration() * 2);
    // Negated so that a NaN length also gives 5. The upper limit is tested before the cast, so a
    // huge length is not converted to an integer.
    if (!(frames >= 5)) return 5;
    return frames > 30 ? 30 : static_cast<long long>(frames);
}

std::optional<AIBlackBars::Bars> measureBlackBars(const EditClip& clip) {
    std::vector<std::optional<AIBlackBars::Reading>> readings;
    for (const AIFrameSampler::Frame& frame : AIFrameSampler::frames(clip, kBlackBarFrames, kBlackBarFrameSize)) {
        const std::optional<AIBlackBars::Luma> luma = AIBlackBars::luma(frame.image, AIBlackBars::lumaSide);
        // An unreadable frame leaves an empty entry instead of being skipped, so combine gets one
        // entry per sampled frame.
        readings.push_back(luma ? AIBlackBars::read(*luma) : std::nullopt);
    }
    return AIBlackBars::combine(readings);
}

std::vector<AIFollowSubject::Sample> collectSubjectSamples(const EditClip& clip) {
    std::vector<AIFollowSubject::Sample> samples;
    constexpr AIVision::Wants wants{AIVision::Want::subjects, AIVision::Want::fastText};
    for (AIFrameSampler::Frame& frame : AIFrameSampler::frames(clip, subjectSampleCount(clip), kSubjectFrameSize)) {
        // The image moves into shared ownership so that the queued job holds it without copying
        // pixels; only the time is read from the frame afterwards.
        auto image = std::make_shared<QImage>(std::move(frame.image));
        AIVision::Findings findings = run(MediaRead::analysis(), [image, wants] { return AIVision::findings(*image, wants); }).get();
        samples.push_back({frame.time, std::move(findings.subject)});
    }
    return samples;
}

// Built on first use and shared by both kinds of sampling. Being separate from the analysis queue,
// a sampler that waits for vision does not occupy a place there.
OperationQueue& executor() {
    static OperationQueue queue("Tavlen.AIFraming", 2);
    return queue;
}

void blackBars(const EditClip& clip, std::function<void(std::optional<AIBlackBars::Bars>)> done) {
    runThen(executor(), [clip] { return measureBlackBars(clip); }, std::move(done));
}

void subjectSamples(const EditClip& clip, std::function<void(std::vector<AIFollowSubject::Sample>)> done) {
    runThen(executor(), [clip] { return collectSubjectSamples(clip); }, std::move(done));
}

// At most one note is given, tried in this order: following, cut text, then spread. A text subject
// does not reach the spread test, even when its overflow is too small to mention.
JSONValue subjectJSON(const AISubjectFocus::Choice& focus, std::optional<int> followKeys, double windowWidth,
                      double windowHeight) {
    if (!focus.kind) return "none found: filled around the centre";
    JSONValue::Object subject{{"kind", std::string(AISubjectFocus::rawValue(*focus.kind))},
                              {"x", AIExportNumbers::rounded(focus.point.x, 3)},
                              {"y", AIExportNumbers::rounded(focus.point.y, 3)},
                              {"seen_in_frames", focus.frames}};
    if (followKeys) {
        subject["follows"] = *followKeys;
        subject["note"] = "The subject moves around, so the crop follows it with " + std::to_string(*followKeys) +
                          " position keyframes. Pass follow=false for one fixed crop.";
    } else if (*focus.kind == AISubjectFocus::Kind::text) {
        // An overflow of 0.12 gives text_cut 0.12 and "about 12%"; 0.05 or less is left
        // unreported.
        if (focus.textOverflow > 0.05) {
            subject["text_cut"] = AIExportNumbers::rounded(focus.textOverflow, 3);
            subject["note"] = "The text is wider than the frame: about " +
                              std::to_string(static_cast<long long>(std::round(focus.textOverflow * 100))) +
                              "% of it falls outside. fit=fit shows all of it (with bars), or keep this crop if the middle "
                              "is enough.";
        }
    } else if (focus.spreadX > windowWidth / 2 || focus.spreadY > windowHeight / 2) {
        subject["note"] = "The subject moves around in this clip, so one fixed crop may lose it. Leave follow on to follow "
                          "it with keyframes, or split the clip where it moves.";
    }
    return JSONValue(std::move(subject));
}

}  // namespace tavlen::AIFramingEvidence
