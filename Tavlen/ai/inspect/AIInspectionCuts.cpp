/*
 * Checks whether the edges of audible segments cut into the sound of their sources, and gathers
 * findings and notes. A walk held on the heap goes through tracks and segments with a stored
 * cursor. At a source it has not heard yet it stops and asks for the peaks; the callback caches
 * what was heard and resumes the walk at the same segment. The callback owns a share of the walk,
 * which keeps it alive between reads, and the result reaches `done` as an outcome or as the
 * cancellation error.
 */
#include "Tavlen/ai/inspect/AIInspectionCuts.h"

#include "Tavlen/ai/audio/AICutCheck.h"
#include "Tavlen/ai/audio/AISpeechCutTool.h"
#include "core/media/MediaPaths.h"

#include <chrono>
#include <map>
#include <memory>

namespace tavlen::AIInspection {

namespace fs = std::filesystem;
using Side = AISpeechCutPoints::Side;

namespace {

constexpr auto kDeadline = std::chrono::seconds(40);

// Names the source in a note, a still image before the source URL. When no local path can be made
// of the URL, the stem of its plain text serves instead, so a note can still be written.
std::string fileStem(const EditClip& clip) {
    const std::string url = clip.stillImageURL ? *clip.stillImageURL : clip.sourceURL.get();
    try {
        return MediaPaths::localFilePath(url).stem().string();
    } catch (const std::exception&) {
        return fs::path(url).stem().string();
    }
}

struct Walk : std::enable_shared_from_this<Walk> {
    TimelineState timeline;
    std::vector<platform::audio::AudioEngineConfig::Track> tracks;
    double master = 1;
    std::vector<Range> ranges;
    ExportCancellation cancel;
    std::function<void(Cuts)> done;
    std::chrono::steady_clock::time_point until;
    std::map<fs::path, AISpeechHearing> heard;
    CutsOutcome out;
    // The cursor outlives each call of next(), which is how the walk resumes after a wait. judge()
    // reads the fader through `track`, so it must run before the cursor moves on.
    std::size_t track = 0, segment = 0;

    void next() {
        // `segment` goes back to 0 only when the track changes, not on entry: a resumed call at
        // track 1, segment 4 goes on from there.
        for (; track < tracks.size(); ++track, segment = 0) {
            const auto& t = tracks[track];
            if (!(t.fader > 0 && master > 0)) continue;
            while (segment < t.segments.size()) {
                if (cancel && cancel->isCancelled()) return done(std::make_exception_ptr(ExportCancelledError()));
                const auto& s = t.segments[segment];
                // An edge can only be judged inside the ranges, so a segment with both edges
                // outside never costs a read of its source.
                if (!inside(ranges, s.start) && !inside(ranges, s.end)) {
                    ++segment;
                    continue;
                }
                const EditClip* clip = timeline.clip(s.clipID);
                if (!clip) {
                    ++segment;
                    continue;
                }
                if (auto it = heard.find(s.url); it != heard.end()) {
                    judge(s, *clip, it->second);
                    ++segment;
                    continue;
                }
                // The cursor stays on this segment; the callback of read() calls next() again.
                return read(s, *clip);
            }
        }
        done(std::move(out));
    }

    void read(const platform::audio::AudioEngineConfig::Segment& s, const EditClip& clip) {
        auto self = shared_from_this();
        const EditClip copy = clip;
        AISpeechCutTool::clipPeaks(copy, until, [self, copy, url = s.url](AISpeechCutTool::ClipPeaks got) {
            if (got.kind != AISpeechCutTool::ClipPeaks::Kind::peaks || !got.peaks) {
                // Tried again for the next segment of the same source.
                self->out.notes.insert("Source cut analysis incomplete: " + fileStem(copy));
                ++self->segment;
                return self->next();
            }
            std::optional<std::vector<TimedWord>> words;
            if (auto transcript = AISpeechCutTool::transcript(copy, self->timeline, "auto")) words = transcript->words;
            auto levels = AIAudioLevels::windows(*got.peaks, 0, got.peaks->duration());
            // The entry is stored even without a transcript, `words` then being empty. The cursor
            // has not moved, so next() finds this entry and judges the segment that asked for it.
            self->heard.emplace(url, AISpeechHearing(std::move(levels), words));
            self->next();  // judged from the cache now
        });
    }

    void judge(const platform::audio::AudioEngineConfig::Segment& s, const EditClip& clip,
               const AISpeechHearing& hearing) {
        // The threshold never falls below -45 dB: a measured -30 stays -30, while -60 or no
        // measurement gives -45.
        const double threshold = std::max(hearing.measuredDB.value_or(-45), -45.0);
        const AISpeechCutPoints points(hearing, threshold, true, std::nullopt);
        const double fader = tracks[track].fader;
        for (const Side side : {Side::start, Side::end}) {
            const double t = side == Side::start ? s.start : s.end;
            if (!inside(ranges, t)) continue;
            // The gain is taken 10 ms inside the segment: for one from 4 to 6 s, at 4.01 and 5.99.
            const double probe = side == Side::start ? t + 0.01 : t - 0.01;
            // Edges barely heard in the mix are left out: master 1, gain 0.3 and fader 0.5 give
            // 0.15 and are judged, gain 0.1 gives 0.05 and is not.
            if (!(master * (s.gainAt(probe) * fader) > 0.1)) continue;
            if (auto finding = judgeEdge(points, side, clip, t)) out.findings.push_back(std::move(*finding));
        }
    }
};

}  // namespace

std::optional<Finding> judgeEdge(const AISpeechCutPoints& points, Side side, const EditClip& clip, double timelineTime) {
    // The cut tools' own judge of a cut side: its move, its pause, its quiet spots and the word it names.
    const AICutCheck::Side judged = AICutCheck::judge(clip, side, timelineTime, points, 0);
    if (judged.verdict.kind != AICutCheck::Verdict::Kind::onSpeech) return std::nullopt;
    return Finding{"audio_cutoff", timelineTime, timelineTime,
                   "Source cut on audible sound (" + judged.verdict.word.value_or("no cached word") +
                       "): " + judged.verdict.text + ". May be intentional music or an effect.",
                   {clip.id}};
}

void sourceCuts(const TimelineState& timeline, const std::vector<platform::audio::AudioEngineConfig::Track>& tracks,
                double master, const std::vector<Range>& ranges, const ExportCancellation& cancel,
                std::function<void(Cuts)> done) {
    // The walk copies its inputs, so the caller's need not outlive this call. It has to be owned
    // by a shared_ptr for shared_from_this() to work. With nothing to read, `done` runs before
    // sourceCuts returns.
    auto walk = std::make_shared<Walk>();
    walk->timeline = timeline;
    walk->tracks = tracks;
    walk->master = master;
    walk->ranges = ranges;
    walk->cancel = cancel;
    walk->done = std::move(done);
    walk->until = std::chrono::steady_clock::now() + kDeadline;
    walk->next();
}

}  // namespace tavlen::AIInspection
