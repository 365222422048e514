/*
 * Decides which video files deserve chunks and in what order to make them. videoClips gathers the
 * candidates; sourcesToProbe names files whose keyframe interval is still unknown, and until it is
 * known sourcesNeedingOptimization passes them over. jobs joins that choice with chunkRange and
 * the playhead to produce a list without duplicates. frameDuration stands apart and turns a
 * nominal rate into an exact fraction.
 */
#include "model/rules/OptimizedMediaPlan.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>

namespace tavlen::OptimizedMediaPlan {

namespace {

// Taken off an end time so that a window ending on a boundary does not claim the next chunk: 0 to
// 10 s ends at 9.999 and needs chunk 0 alone.
constexpr double kEndTolerance = 0.001;
constexpr double kSpeedFloor = 0.05;

std::string lowercased(std::string_view s) {
    std::string out(s);
    // tolower is undefined for negative values, which a plain char may hold, hence the cast.
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::optional<std::int64_t> chunkIndexOf(double seconds) {
    // Times before 0 count as chunk 0, and 25 s gives chunk 2. The argument order matters: max
    // returns its first argument when that is NaN, so the check below can reject it, whereas the
    // reverse order would give 0.
    const double q = std::floor(std::max(seconds, 0.0) / chunkSeconds);
    // Keeps the cast within the range of a 64-bit integer.
    if (!std::isfinite(q) || q >= 9.2e18) return std::nullopt;
    return static_cast<std::int64_t>(q);
}

}  // namespace

const std::unordered_set<std::string>& intraFrameCodecs() {
    static const std::unordered_set<std::string> codecs = {"prores", "apch", "apcn", "apcs", "apco",
                                                           "ap4h",   "ap4x", "mjpeg", "mjpg", "jpeg",
                                                           "png",    "dnxhd", "dnxhr", "avdn"};
    return codecs;
}

// Main clips come first, then overlay lanes in order. Hidden clips and lanes are included.
std::vector<EditClip> videoClips(const TimelineState& state) {
    std::vector<EditClip> result;
    auto take = [&result](const EditClip& clip) {
        if (clip.isAudioOnly || clip.stillImageURL || clip.needsStillConversion) return;
        result.push_back(clip);
    };
    for (const EditClip& clip : state.mainClips) take(clip);
    for (const EditLane& lane : state.overlayTracks)
        for (const EditClip& clip : lane.clips) take(clip);
    return result;
}

std::vector<std::string> sourcesToProbe(const TimelineState& state) {
    std::vector<std::string> result;
    std::unordered_set<std::string> seen;
    for (const EditClip& clip : videoClips(state)) {
        // A stored interval counts as probed whatever its value.
        if (!clip.info || clip.info->keyframeInterval) continue;
        if (seen.insert(clip.sourceURL.get()).second) result.push_back(clip.sourceURL.get());
    }
    return result;
}

std::set<std::string> sourcesNeedingOptimization(const TimelineState& state, double decodeFPS) {
    std::set<std::string> result;
    for (const EditClip& clip : videoClips(state)) {
        if (!clip.info) continue;
        const MediaInfo& info = *clip.info;
        // The negated comparisons also turn away NaN.
        if (!(decodeFPS > 0) || !(info.frameRate > 0) || !info.keyframeInterval || !(*info.keyframeInterval > 0)) continue;
        if (intraFrameCodecs().contains(lowercased(info.videoCodec))) continue;
        // Reaching a frame just before the next keyframe means decoding the whole interval, and
        // the budget is the time of two frames. At 30 fps with a keyframe every 2 s and a decoder
        // doing 300 fps, that is 60 / 300 = 0.2 s against 0.067 s, so the source qualifies. An
        // interval of 0.5 s costs 0.05 s and does not.
        const double seekCost = info.frameRate * *info.keyframeInterval / decodeFPS;
        const double budget = 2 / info.frameRate;
        if (budget < seekCost) result.insert(clip.sourceURL.get());
    }
    return result;
}

// Gives the first and last chunk, both inclusive. A window from 25 s lasting 20 s touches chunks 2
// to 4, but a file of 32 s ends in chunk 3, so the result is 2 to 3.
std::optional<std::pair<std::int64_t, std::int64_t>> chunkRange(double sourceStart, double sourceDuration,
                                                                double mediaDuration) {
    if (!std::isfinite(sourceStart) || !std::isfinite(sourceDuration)) return std::nullopt;
    const auto first = chunkIndexOf(sourceStart);
    auto last = chunkIndexOf(sourceStart + sourceDuration - kEndTolerance);
    if (!first || !last) return std::nullopt;
    // An empty window on a boundary would end before it starts: at 10 s with length 0 the end
    // falls in chunk 0 and is raised to 1.
    last = std::max(*last, *first);
    if (!std::isfinite(mediaDuration)) return std::pair{*first, *last};
    const auto lastOfFile = chunkIndexOf(mediaDuration - kEndTolerance);
    if (!lastOfFile) return std::nullopt;
    // Both ends are limited, so a window wholly past the end of the file yields the file's last
    // chunk.
    return std::pair{std::min(*first, *lastOfFile), std::min(*last, *lastOfFile)};
}

std::vector<Job> jobs(const TimelineState& state, const std::map<std::string, std::set<std::int64_t>>& ready,
                      const std::set<std::string>& failed, double playhead, double decodeFPS) {
    std::set<std::string> needed = sourcesNeedingOptimization(state, decodeFPS);
    for (const std::string& url : failed) needed.erase(url);
    if (needed.empty()) return {};
    struct Candidate {
        EditClip clip;
        double distance;
    };
    std::vector<Candidate> candidates;
    for (EditClip& clip : videoClips(state)) {
        if (!needed.contains(clip.sourceURL.get())) continue;
        const double start = clip.timelineStart;
        const double end = start + clip.sourceDuration / std::max(clip.speed, kSpeedFloor);
        // Zero while the playhead is within the clip, otherwise the distance to its nearer end.
        // With the playhead at 12, a clip from 20 to 25 is 8 away, one from 2 to 9 is 3 away and
        // one from 10 to 15 is 0 away.
        const double distance = start >= playhead ? std::max(start - playhead, playhead - end)
                                                  : std::max(playhead - end, 0.0);
        candidates.push_back({std::move(clip), distance});
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        if (a.distance != b.distance) return a.distance < b.distance;
        return a.clip.timelineStart < b.clip.timelineStart;
    });
    std::vector<Job> result;
    std::set<std::pair<std::string, std::int64_t>> listed;
    for (const Candidate& c : candidates) {
        if (!c.clip.info) continue;
        const double duration = c.clip.info->duration;
        const auto range = chunkRange(c.clip.sourceStart, c.clip.sourceDuration, duration);
        const auto lastOfFile = chunkIndexOf(duration - kEndTolerance);
        // A window or duration that is not a number has no chunks: the clip is left out.
        if (!range || !lastOfFile) continue;
        const std::string& url = c.clip.sourceURL.get();
        const auto readyOfSource = ready.find(url);
        // One extra chunk on each side is made as well, within the file: a range of 2 to 3 lists 1
        // to 4.
        for (std::int64_t n = std::max<std::int64_t>(range->first - 1, 0);
             n <= std::min(range->second + 1, *lastOfFile); ++n) {
            if (readyOfSource != ready.end() && readyOfSource->second.contains(n)) continue;
            // A chunk shared by several clips keeps the place given by the nearest one.
            if (listed.insert({url, n}).second) result.push_back({url, n});
        }
    }
    return result;
}

FrameDuration frameDuration(double rate) {
    static constexpr struct {
        double rate;
        FrameDuration duration;
    } standard[] = {{23.976, {1001, 24000}}, {24, {1, 24}},    {25, {1, 25}},
                    {29.97, {1001, 30000}},  {30, {1, 30}},    {48, {1, 48}},
                    {50, {1, 50}},           {59.94, {1001, 60000}}, {60, {1, 60}}};
    if (!std::isfinite(rate) || !(rate > 0)) return {1, 30};
    // The tolerance of 0.05 % is narrower than half the 0.1 % between 23.976 and 24, so a rate
    // cannot match both. 23.98 gives 1001/24000, and a rate outside the table, such as 15, gives
    // 1/30.
    for (const auto& s : standard)
        if (std::abs(rate - s.rate) < s.rate * 0.0005) return s.duration;
    return {1, 30};
}

}  // namespace tavlen::OptimizedMediaPlan
