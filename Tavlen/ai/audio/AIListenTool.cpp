/*
 * Answers listen calls in one of four modes, tried in this order: cuts, a file, one clip, the
 * whole timeline. listen() limits the settings and refuses arguments that do not fit together,
 * then starts the measuring, which goes on through callbacks holding their own copies. Both clip
 * modes build their rows in hearClip(), and the timeline mode calls it for one clip after another.
 * Wrong arguments end the call with an error, while trouble with one clip's sound is written into
 * its row, so the other clips are still reported.
 */
#include "Tavlen/ai/audio/AIListenTool.h"
#include "Tavlen/ai/router/AIToolUtilities.h"

#include "Tavlen/ai/router/AIPlainHelpers.h"
#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/access/AIWorkspace.h"
#include "Tavlen/ai/audio/AIAudioLevels.h"
#include "Tavlen/ai/audio/AIBeats.h"
#include "Tavlen/ai/audio/AIListenCuts.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/timeline/TimelineState.h"
#include "model/timeline/VolumeCurveSampling.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "core/media/MediaPaths.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <system_error>

namespace fs = std::filesystem;

namespace tavlen {

using mcpkit::JSONValue;
using mcpkit::MCPToolName;

namespace {

constexpr const char* kCutsAlone = "cuts=true checks every cut on V1: leave clip_id and file out (from/to narrow it).";

double listenRounded(double value) { return AIAudioLevels::rounded(value, 0.001); }

// Text that cannot be turned into a local path is taken as a plain path, so a name still comes out
// of it.
std::string fileStem(const std::string& url) {
    try {
        return MediaPaths::localFilePath(url).stem().string();
    } catch (const std::exception&) {
        return fs::path(url).stem().string();
    }
}

// A key that the row already has gets the new value.
void mergeRow(JSONValue::Object& into, JSONValue::Object entries) {
    for (auto& [key, value] : entries) into[key] = std::move(value);
}

VideoEditProject& listenProject(OpenProjects& registry, const AICallContext& context) {
    VideoEditProject* project = &callProject(registry, context);
    return *project;
}

// Counted from the moment of this call, so a mode takes it once and hands the same point in time
// to each of its waits.
AIListenAudioWindow::Deadline listenDeadline() { return std::chrono::steady_clock::now() + AIListenTool::deadline; }

}  // namespace

void AIListenTool::install(AIToolRouter& router) {
    router.setBody(MCPToolName::listen, [this](const AIToolRouter::Call& call, const AICallContext& context,
                                               AIToolRouter::Done done) { listen(call, context, std::move(done)); });
}

std::string AIListenTool::clipName(const EditClip& clip) {
    return fileStem(clip.stillImageURL ? *clip.stillImageURL : clip.sourceURL.get());
}

bool AIListenTool::hasSound(const EditClip& clip) { return clip.carriesSound(); }

// A clip that is not found counts as not hidden, and so does a track index beyond the lane list,
// which the size checks keep from being read.
bool AIListenTool::isOnHiddenTrack(const EditClip& clip, const TimelineState& timeline) {
    const auto where = timeline.location(clip.id);
    if (!where) return false;
    const auto i = static_cast<std::size_t>(where->track.index);
    switch (where->track.kind) {
    case TrackSlot::Kind::main: return timeline.mainHidden;
    case TrackSlot::Kind::overlay: return i < timeline.overlayTracks.size() && timeline.overlayTracks[i].isHidden;
    case TrackSlot::Kind::audio: return i < timeline.audioTracks.size() && timeline.audioTracks[i].isHidden;
    }
    return false;
}

// Builds one clip's row and hands it to done on each path. The checks that need no file come
// first, so nothing is read for a clip that cannot be heard. detailed affects only how the levels
// are written out.
void AIListenTool::hearClip(const EditClip& clip, const TimelineState& timeline, std::size_t idLength,
                            const AIListenSettings& settings, bool detailed, AIListenAudioWindow::Deadline until,
                            Row done) {
    JSONValue::Object row;
    row["id"] = lower(clip.id.toString()).substr(0, idLength);
    row["name"] = clipName(clip);
    row["start"] = listenRounded(clip.timelineStart);
    row["end"] = listenRounded(clip.timelineEnd());
    const auto where = timeline.location(clip.id);
    if (where) row["track"] = aiTrackName(where->track);
    // Moves the row and done away, so each use has to return right after it.
    auto end = [&](const char* sound) {
        row["sound"] = sound;
        done(std::move(row));
    };
    if (!hasSound(clip)) return end("none: this clip has no audio");
    if (clip.isMuted) return end("muted");
    if (clip.isHidden || isOnHiddenTrack(clip, timeline)) return end("hidden: not in the video");
    // from and to are timeline seconds, but the range comes back in the clip's source seconds. No
    // range means the clip does not play between them.
    const auto range = AIAudioLevels::sourceRange(clip, settings.from, settings.to);
    if (!range) return end("outside from/to");
    if (settings.from || settings.to) {
        // Converted back to timeline seconds, so the row shows the part really measured when the
        // caller narrowed it.
        row["from"] = listenRounded(clip.timelineTime(range->first));
        row["to"] = listenRounded(clip.timelineTime(range->second));
    }
    // The track fader is applied as a gain on top of the clip's own levels; a clip without a known
    // track gets 1.0, which changes nothing.
    const double gain = where ? VolumeCurveSampling::trackVolume(timeline, where->track) : 1.0;
    fs::path file;
    try {
        file = MediaPaths::localFilePath(clip.sourceURL.get());
    } catch (const std::exception&) {
        // Not a local file (another URL scheme): nothing Orvik reads.
        row["sound"] = "unreadable: Orvik could not read this clip's audio";
        return done(std::move(row));
    }
    // The clip and settings are copied in, because the references passed to this method may be
    // gone when the peaks arrive. The lambda is mutable so that row and done can be moved on.
    AIListenCuts::waveformPeaks(file, until, [clip, range = *range, gain, settings, detailed, file,
                                                     row = std::move(row), done = std::move(done)](
                                                        std::optional<WaveformPeaks> peaks) mutable {
        if (!peaks) {
            row["sound"] = "unreadable: Orvik could not read this clip's audio";
            return done(std::move(row));
        }
        // Unfinished peaks are enough if they reach the end of the wanted range, give or take 0.01
        // s. For a range ending at 12 s, 11.995 s of peaks will do and 11.9 s will not.
        if (!peaks->isComplete && peaks->duration() < range.second - 0.01) {
            row["sound"] = "still reading: Orvik is reading this file's audio, call listen again in a moment";
            return done(std::move(row));
        }
        // The windows are measured in source seconds first and then brought onto the clip's
        // timeline with the gain.
        const auto windows = AIAudioLevels::timelineWindows(AIAudioLevels::windows(*peaks, range.first, range.second),
                                                            clip, gain);
        mergeRow(row, AIAudioLevels::json(AIAudioLevels::report(windows, settings.silenceDB, settings.minimumSilence),
                                       AIAudioLevels::curve(windows, 40), detailed));
        // Beats need a second analysis of the same source range, so the row with its levels
        // travels along and is handed over when that ends.
        if (!settings.beats) return done(std::move(row));
        AIBeats::shared().analysis(file, range.first, range.second, [clip, range, row = std::move(row),
                                                                     done = std::move(done)](
                                                                        AIBeats::Outcome outcome) mutable {
            if (auto* error = std::get_if<AIToolError>(&outcome)) {
                // A failed beat analysis costs only this entry; the levels already in the row are
                // kept.
                row["beats"] = "unreadable: " + error->message();
            } else {
                mergeRow(row, AIBeats::report(std::get<std::optional<AIBeats::Analysis>>(outcome), range.first,
                                           range.second, clip.speed,
                                           [clip](double t) { return clip.timelineTime(t); }));
            }
            done(std::move(row));
        });
    });
}

// Clips are gathered from the main track, then the overlays, then the audio lanes. The rows keep
// this order, and it also decides which clips are left out beyond mostClips.
void AIListenTool::hearTimeline(const TimelineState& timeline, std::size_t idLength, const AIListenSettings& settings,
                                AIToolRouter::Done done) {
    std::vector<EditClip> gathered;
    for (const EditClip& c : timeline.mainClips)
        if (hasSound(c)) gathered.push_back(c);
    for (const EditLane& lane : timeline.overlayTracks)
        for (const EditClip& c : lane.clips)
            if (hasSound(c)) gathered.push_back(c);
    // Audio lanes are taken without the hasSound() test, so a clip there that has no audio still
    // gets a row saying so.
    for (const EditLane& lane : timeline.audioTracks)
        for (const EditClip& c : lane.clips) gathered.push_back(c);
    if (gathered.empty()) return done(AIToolError("Nothing on the timeline has sound."));
    std::vector<EditClip> kept;
    for (const EditClip& c : gathered) {
        // Cuts the clip's span down to from and to, and keeps it only if more than 1 ms is left. A
        // clip from 4 to 10 s with from at 9.9995 has 0.5 ms left and is dropped.
        const double end = settings.to ? std::min(c.timelineEnd(), *settings.to) : c.timelineEnd();
        const double start = settings.from ? std::max(c.timelineStart, *settings.from) : c.timelineStart;
        if (end - start > 0.001) kept.push_back(c);
    }
    if (kept.empty()) return done(AIToolError("Nothing with sound plays between from and to."));

    // Holds copies of the timeline, clips and settings, since the walk goes on after
    // hearTimeline() has returned.
    struct Walk {
        TimelineState timeline;
        std::vector<EditClip> clips;
        std::size_t next = 0, heard = 0, leftOut = 0;
        JSONValue::Array rows;
        AIListenSettings settings;
        std::size_t idLength = 8;
        AIListenAudioWindow::Deadline until;
        AIToolRouter::Done done;
    };
    auto walk = std::make_shared<Walk>();
    // With 95 clips, heard is 80 and leftOut 15. The clip list keeps all 95, so heard and not the
    // list's size ends the walk.
    walk->heard = std::min(kept.size(), mostClips);
    walk->leftOut = kept.size() - walk->heard;
    walk->clips = std::move(kept);
    walk->timeline = timeline;
    walk->settings = settings;
    // Keeps hearClip() from starting a beat analysis for each clip, whatever settings were passed
    // in.
    walk->settings.beats = false;
    walk->idLength = idLength;
    walk->until = listenDeadline();
    walk->done = std::move(done);
    // One clip after another against the one deadline.
    auto step = std::make_shared<std::function<void()>>();
    *step = [walk, weak = std::weak_ptr<std::function<void()>>(step)] {
        if (walk->next >= walk->heard) {
            JSONValue::Object answer{
                {"clips", std::move(walk->rows)},
                {"note", "Levels are what the video plays (each clip's volume, fades and track fader included). Call "
                         "listen with clip_id for one clip's silences and curve."}};
            if (walk->leftOut > 0) answer["more_clips"] = static_cast<double>(walk->leftOut);
            auto finish = std::move(walk->done);
            return finish(AIToolResult::ok(JSONValue(std::move(answer))));
        }
        const EditClip& clip = walk->clips[walk->next++];
        // The function holds itself only weakly, since a strong pointer would form a cycle and
        // never be freed. The strong one taken here rides in the waiting callback and keeps the
        // function alive until the row arrives.
        auto again = weak.lock();
        hearClip(clip, walk->timeline, walk->idLength, walk->settings, false, walk->until,
                 [walk, again](JSONValue::Object row) {
                     // The next clip starts only after this row is stored, so the rows stay in
                     // clip order.
                     walk->rows.push_back(JSONValue(std::move(row)));
                     if (again) (*again)();
                 });
    };
    (*step)();
}

void AIListenTool::listen(const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done) {
    const AIToolArguments& args = call.arguments;
    AIListenSettings settings;
    // Limited to between -80 and -10 dB, so -100 becomes -80 and 0 becomes -10.
    settings.silenceDB = std::min(std::max(args.number("silence_db").value_or(-45), -80.0), -10.0);
    settings.minimumSilence = std::min(std::max(args.number("min_silence").value_or(0.5), 0.1), 10.0);
    settings.beats = args.boolean("beats").value_or(false);
    // A negative from is raised to 0 before it is compared with to, so from=-5 with to=0 is
    // refused as an empty range.
    if (auto from = args.number("from")) settings.from = std::max(*from, 0.0);
    settings.to = args.number("to");
    if (settings.from && settings.to && !(*settings.from < *settings.to)) throw AIToolError("to must be after from.");

    if (args.boolean("cuts").value_or(false)) {
        if (args.string("clip_id")) throw AIToolError(kCutsAlone);
        if (args.string("file")) throw AIToolError(kCutsAlone);
        // Checked before the timeline is read, like the other refusals of this mode.
        if (settings.beats) throw AIToolError("beats and cuts are separate: call listen twice.");
        const TimelineState timeline = listenProject(registry_, context).state();
        // The cut hearing takes the threshold as given: none means measured per file.
        return AIListenCuts::hear(timeline, AIShortIDs(timeline).length(), settings.from, settings.to,
                                  args.number("silence_db"), listenDeadline(),
                                  [done = std::move(done)](JSONValue::Object answer) {
                                      done(AIToolResult::ok(JSONValue(std::move(answer))));
                                  });
    }

    if (auto file = args.string("file")) {
        if (settings.from || settings.to)
            throw AIToolError("from/to are timeline seconds; for part of a file use source_in/source_out.");
        // Null when the call names no project, because a file can be listened to without one.
        VideoEditProject* project = context.projectID ? registry_.project(*context.projectID) : nullptr;
        const fs::path url = workspace_.fileURL(*file, context);
        // Asking first: whether a file outside the AI's folders exists is itself something it may not learn.
        if (auto question = workspace_.requireReadAccess({url}, "listen to", args, project, context))
            return done(std::move(*question));
        // This overload of exists() does not throw on a file system error.
        std::error_code ec;
        if (!fs::exists(url, ec)) throw AIToolError(*file + " does not exist.");
        return AIListenAudioWindow::listen(
            url, args, workspace_.displayPath(url, context), settings.beats, listenDeadline(), settings.silenceDB,
            settings.minimumSilence, [done = std::move(done)](AIListenAudioWindow::Outcome outcome) {
                // The outcome holds either an error, which is passed on as the result, or the
                // finished object.
                if (auto* error = std::get_if<AIToolError>(&outcome)) return done(*error);
                done(AIToolResult::ok(JSONValue(std::move(std::get<JSONValue::Object>(outcome)))));
            });
    }

    const TimelineState timeline = listenProject(registry_, context).state();
    const AIShortIDs ids(timeline);
    const auto clipText = args.string("clip_id");
    if (!clipText) {
        // Beats are worked out for one clip or one file, so the timeline mode refuses them instead
        // of dropping them silently.
        if (settings.beats) throw AIToolError("beats needs a clip_id (a music clip) or a file.");
        return hearTimeline(timeline, ids.length(), settings, std::move(done));
    }
    const platform::Uuid id = ids.resolve(*clipText);
    // The id is looked up again among the clips, so one that belongs to something else is refused.
    const EditClip* clip = timeline.clip(id);
    if (!clip) throw AIToolError(*clipText + " is not a clip.");
    // hearClip() would put this case in the row as "outside from/to". For a clip the caller named
    // it is an error instead, with the clip's times to help choose a better range.
    if (!AIAudioLevels::sourceRange(*clip, settings.from, settings.to))
        throw AIToolError(ids.shortID(clip->id) + " plays from " + twoDecimals(clip->timelineStart) + " to " +
                          twoDecimals(clip->timelineEnd()) + " s, outside from/to.");
    hearClip(*clip, timeline, ids.length(), settings, true, listenDeadline(),
             [done = std::move(done)](JSONValue::Object row) { done(AIToolResult::ok(JSONValue(std::move(row)))); });
}

}  // namespace tavlen
