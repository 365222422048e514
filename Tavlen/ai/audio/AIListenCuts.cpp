/*
 * Judges the cuts that AICutCheck finds on the main-track clips by the sound on their two sides
 * and builds one JSON answer. hear() puts the cuts and the clips beside them into one shared state
 * object, step() walks those clips and fetches peaks for one media file at a time, and finish()
 * judges the edges once the walk has ended. Readings are kept by source URL, so clips cut from the
 * same file share one. The callback that waits for peaks holds the state, which keeps it alive
 * between steps.
 */
#include "Tavlen/ai/audio/AIListenCuts.h"

#include "Tavlen/ai/audio/AICutCheck.h"
#include "Tavlen/ai/audio/AISpeechCutTool.h"
#include "model/timeline/TimelineState.h"

#include <map>
#include <memory>
#include <unordered_map>

namespace tavlen::AIListenCuts {

using mcpkit::JSONValue;

namespace {

constexpr const char* kStillReading = "still reading: Orvik is reading this file's audio, call listen again in a moment";
constexpr const char* kUnreadable = "unreadable: Orvik could not read this clip's audio";
// Peaks did arrive here but gave no level windows, whereas kUnreadable stands for no usable peaks
// at all.
constexpr const char* kNoLevels = "unreadable: no audio in this clip's file";
constexpr const char* kNote =
    "in_pause: the cut sits in a pause of that clip's sound. quiet_spot: no full pause nearby, so it sits in the "
    "quietest moment between two words (fine as it is). on_speech: it cuts into speech; suggested_source_in / "
    "suggested_source_out is the nearest pause, in that clip's source seconds: pass it to edit_clip (a trim keeps the "
    "clip's timeline start; add ripple=true so the later V1 clips follow a changed end). cut_speech judges and moves "
    "cuts the same way.";

// What was heard of one media file: its cut points, or the note every side playing it shows.
struct Heard {
    // Empty means the file was not heard, and note then holds the reason that sideOf() passes on.
    std::optional<AISpeechCutPoints> points;
    bool hasTranscript = false;
    std::string note;
};

// State of a single hear() call. The timeline and the clips at the cuts are copies, because the
// caller's references may be gone by the time a callback runs.
struct Hearing {
    TimelineState timeline;
    std::size_t idLength = 8;
    std::optional<double> silenceDB;
    AIListenAudioWindow::Deadline until;
    std::vector<AICutCheck::Boundary> cuts;
    std::size_t moreCuts = 0;
    std::vector<EditClip> atCuts;  // outgoing then incoming of each cut, repeats kept
    // Index of the next entry of atCuts. step() moves it on before it waits, so the callback
    // resumes behind the clip just read.
    std::size_t next = 0;
    // Keyed by the V1 clip's id, with the clip that soundClip() returned for it. Each clip at a
    // cut has an entry before finish() runs, which is why sideOf() can use at().
    std::unordered_map<platform::Uuid, EditClip> soundClips;
    std::map<std::string, Heard> heard;  // by the sound clip's sourceURL
    std::function<void(JSONValue::Object)> done;
};

// Judges one side of a cut. The first check that applies gives the note, so a clip that is both
// hidden and muted is reported as hidden. Visibility is read from the V1 clip, but mute, volume
// and file come from its sound clip.
AICutCheck::Side sideOf(const Hearing& h, const EditClip& clip, AISpeechCutPoints::Side end, double at) {
    auto unheard = [&](std::string note) {
        return AICutCheck::Side{clip.id, end, at, AICutCheck::Verdict::unheard(std::move(note)), std::nullopt,
                                std::nullopt};
    };
    if (clip.isHidden || h.timeline.mainHidden) return unheard("hidden: not in the video");
    const EditClip& sound = h.soundClips.at(clip.id);
    if (!AISpeechCutTool::carriesSound(sound)) return unheard("no sound: this clip has no audio");
    // The negated comparison catches a NaN volume as well as zero and negative ones.
    if (sound.isMuted || !(sound.volume > 0)) return unheard("muted: nothing to hear at this cut");
    const auto it = h.heard.find(sound.sourceURL.get());
    // An entry is missing when step() found the sound not audible and so never asked for this
    // file's peaks.
    if (it == h.heard.end()) return unheard(kUnreadable);
    if (!it->second.points) return unheard(it->second.note);
    const double frame = h.timeline.frameRate.secondsPerFrame();
    return AICutCheck::judge(clip, end, at, *it->second.points, frame, &sound);
}

// Turns the finished readings into the answer. It must not run before step() has passed the last
// clip, as sideOf() looks up both sides of each cut.
void finish(const std::shared_ptr<Hearing>& h) {
    std::vector<AICutCheck::Edge> edges;
    for (const AICutCheck::Boundary& b : h->cuts) {
        AICutCheck::Edge edge{b.at, std::nullopt, std::nullopt, b.transition};
        // The outgoing clip is judged at its own end and the incoming one at its own start, not at
        // b.at. A side without a clip stays empty in the edge.
        if (b.outgoing) edge.outgoing = sideOf(*h, *b.outgoing, AISpeechCutPoints::Side::end, b.outgoing->timelineEnd());
        if (b.incoming)
            edge.incoming = sideOf(*h, *b.incoming, AISpeechCutPoints::Side::start, b.incoming->timelineStart);
        edges.push_back(std::move(edge));
    }
    std::size_t files = 0, transcribed = 0;
    for (const auto& [url, heard] : h->heard)
        if (heard.points) {
            // Only files with cut points count. With three files asked for, two heard and one of
            // these transcribed, the answer says "1 of 2".
            ++files;
            if (heard.hasTranscript) ++transcribed;
        }
    JSONValue::Object answer{{"cuts", JSONValue(AICutCheck::json(edges, h->idLength))},
                             {"checked", static_cast<double>(edges.size())},
                             {"on_speech", AICutCheck::onSpeechCount(edges)},
                             {"note", kNote}};
    if (h->moreCuts > 0) answer["more_cuts"] = static_cast<double>(h->moreCuts);
    if (h->silenceDB)
        answer["silence_db"] = *h->silenceDB;
    else
        answer["silence_db"] = "measured over each media file (at least -45)";
    // Also taken when no file could be heard, as both counts are 0 then. If all heard files have a
    // transcript, the answer gets no transcript entry.
    if (transcribed == 0)
        answer["transcript"] =
            "none: judged by sound alone; call transcribe on the V1 clips to see which word a cut lands on";
    else if (transcribed < files)
        answer["transcript"] = std::to_string(transcribed) + " of " + std::to_string(files) +
                               " media files with sound have a transcript; the others are judged by sound alone";
    auto done = std::move(h->done);
    done(std::move(answer));
}

// Passes over clips that need no reading within the loop, and returns as soon as one needs its
// file read. The callback then calls step() again, so the walk goes on where it stopped and
// reaches finish() once.
void step(const std::shared_ptr<Hearing>& h) {
    while (h->next < h->atCuts.size()) {
        const EditClip& clip = h->atCuts[h->next++];
        // A clip with a cut at both ends is listed twice, as incoming of one and outgoing of the
        // other.
        if (h->soundClips.count(clip.id)) continue;
        const EditClip sound = AISpeechCutTool::soundClip(clip, h->timeline);
        h->soundClips.emplace(clip.id, sound);
        // The clip was entered in soundClips before this test, since sideOf() needs the entry for
        // silent clips too.
        if (!AISpeechCutTool::isAudible(sound) || h->heard.count(sound.sourceURL.get())) continue;
        // One file at a time: the next clip is looked at once this file is heard.
        return AISpeechCutTool::clipPeaks(sound, h->until, [h, sound](AISpeechCutTool::ClipPeaks got) {
            Heard heard;
            if (got.kind == AISpeechCutTool::ClipPeaks::Kind::stillReading) {
                heard.note = kStillReading;
            } else if (got.kind != AISpeechCutTool::ClipPeaks::Kind::peaks || !got.peaks) {
                heard.note = kUnreadable;
            } else {
                const WaveformPeaks& peaks = *got.peaks;
                // End of the peaks in seconds: 480000 frames at 48000 per second give 10. The
                // windows cover the whole file and not just this clip's part, so the result serves
                // its other clips too. A zero sample rate or an empty chunk list gives 0 instead
                // of a division by zero.
                const double e = peaks.sampleRate > 0 && !peaks.chunks.empty()
                                     ? static_cast<double>(peaks.endFrame()) / peaks.sampleRate
                                     : 0;
                std::vector<AIAudioLevels::Window> levels = AIAudioLevels::windows(peaks, 0, e);
                if (levels.empty()) {
                    heard.note = kNoLevels;
                } else {
                    std::optional<std::vector<TimedWord>> words;
                    // Without a stored transcript words stays empty, and the cut points rest on
                    // the sound levels alone.
                    if (auto stored = AISpeechCutTool::transcript(sound, h->timeline, "auto"))
                        words = std::move(stored->words);
                    const AISpeechHearing hearing(std::move(levels), words);
                    heard.points = AISpeechCutPoints(hearing, h->silenceDB, true, std::nullopt);
                    heard.hasTranscript = hearing.hasTranscript;
                }
            }
            // Failed readings are stored as well, so a file is asked for once per call even if
            // many clips play it.
            h->heard.emplace(sound.sourceURL.get(), std::move(heard));
            step(h);
        });
    }
    finish(h);
}

}  // namespace

void waveformPeaks(const std::filesystem::path& file, AIListenAudioWindow::Deadline until,
                   std::function<void(std::optional<WaveformPeaks>)> done) {
    // One waiting loop on the store serves listen's file mode and the cut hearing alike.
    AIListenAudioWindow::waveformPeaks(file, until, std::move(done));
}

// Both refusals are thrown before any state is made, so done is not called for them.
void hear(const TimelineState& timeline, std::size_t idLength, std::optional<double> from, std::optional<double> to,
          std::optional<double> silenceDB, AIListenAudioWindow::Deadline until,
          std::function<void(JSONValue::Object)> done) {
    if (timeline.mainClips.empty()) throw AIToolError("Nothing on V1 to check: cuts=true looks at the V1 clips.");
    std::vector<EditClip> main(timeline.mainClips.begin(), timeline.mainClips.end());
    std::vector<AICutCheck::Boundary> cuts = AICutCheck::boundaries(main, from, to, tolerance);
    if (cuts.empty()) throw AIToolError("No V1 cut between from and to.");
    auto h = std::make_shared<Hearing>();
    if (cuts.size() > mostCuts) {
        // Counted before the list is shortened: of 100 cuts the first 80 stay and 20 are reported
        // as more_cuts.
        h->moreCuts = cuts.size() - mostCuts;
        cuts.resize(mostCuts);
    }
    for (const AICutCheck::Boundary& b : cuts) {
        // Filled after the limit is applied, so clips that touch only dropped cuts are not read.
        if (b.outgoing) h->atCuts.push_back(*b.outgoing);
        if (b.incoming) h->atCuts.push_back(*b.incoming);
    }
    h->timeline = timeline;
    h->idLength = idLength;
    h->silenceDB = silenceDB;
    h->until = until;
    h->cuts = std::move(cuts);
    h->done = std::move(done);
    // All fields must be set by now, since step() reaches finish() within this call when no clip
    // needs reading.
    step(h);
}

}  // namespace tavlen::AIListenCuts
