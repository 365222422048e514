/*
 * Answers a transcribe request from stored transcripts, or starts a job when they do not cover it.
 * run() checks that speech is available and, for a file, that it may be read; targets() then turns
 * the request into sounds, either clips on the timeline or one file. The result comes back through
 * a callback, at once for the timeline and after probing for a file. If storedTranscripts() covers
 * every sound, the words are rendered; otherwise the job fills the store and the same call has to
 * be made again.
 */
#include "Tavlen/ai/audio/AITranscribeTool.h"

#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/access/AIWorkspace.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/import/MediaFileImport.h"
#include "model/timeline/TimelineState.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/subtitles/transcription/SubtitleAudibleClipsTimeline.h"
#include "Tavlen/subtitles/transcription/TranscriptSidecarStore.h"
#include "Tavlen/subtitles/transcription/TranscriptionTask.h"

#include <QPointer>

#include <algorithm>
#include <unordered_set>

namespace fs = std::filesystem;

namespace tavlen {

using mcpkit::JSONValue;
using mcpkit::MCPToolName;

AITranscribeTool::AITranscribeTool(OpenProjects& registry, AIWorkspace& workspace, AIJobs& jobs, AIWorkQueue& queue)
    : registry_(registry), workspace_(workspace), jobs_(jobs), queue_(queue) {}

// Defined here, where VideoEditProject is a complete type, as deleting prober_ requires.
AITranscribeTool::~AITranscribeTool() = default;

void AITranscribeTool::install(AIToolRouter& router) {
    // The handler holds `this`, so the tool must live as long as the router can call it.
    router.setBody(MCPToolName::transcribe, [this](const AIToolRouter::Call& call, const AICallContext& context,
                                                   AIToolRouter::Done done) { run(call, context, std::move(done)); });
}

// Throws AIToolError when nothing can be heard; targets() catches it and passes it to `done`.
// Without clip_ids it takes the main and overlay clips that are not audio only, so a voice-over
// has to be named.
std::vector<AITranscribeTool::Target> AITranscribeTool::timelineTargets(const AIToolArguments& args,
                                                                        const TimelineState& state) {
    const AIShortIDs ids(state);
    std::vector<platform::Uuid> requested;
    const auto named = args.strings("clip_ids");
    if (named) {
        for (const std::string& text : *named) requested.push_back(ids.resolve(text));
    } else {
        for (const EditClip& c : state.mainClips)
            if (!c.isAudioOnly) requested.push_back(c.id);
        for (const EditLane& lane : state.overlayTracks)
            for (const EditClip& c : lane.clips)
                if (!c.isAudioOnly) requested.push_back(c.id);
    }
    const auto sounds = SubtitleAudibleClips::collect(
        state, std::unordered_set<platform::Uuid>(requested.begin(), requested.end()));
    // Only named clips are checked one by one, and a single silent one refuses the whole request.
    // In the default choice, silent clips are just left out.
    if (named) {
        std::string missing;
        for (const platform::Uuid& id : requested) {
            const bool heard = std::any_of(sounds.begin(), sounds.end(), [&](const SoundClip& s) { return s.clipID == id; });
            if (heard) continue;
            if (!missing.empty()) missing += ", ";
            missing += ids.shortID(id);
        }
        if (!missing.empty())
            throw AIToolError("No sound to transcribe in " + missing + " (muted, hidden, silent or an image).");
    }
    if (sounds.empty())
        throw AIToolError("No clip with sound on the video tracks. Pass clip_ids (for example a voice-over on A1) or file.");
    std::vector<Target> out;
    for (const SoundClip& s : sounds) {
        Target t{s, ids.shortID(s.clipID), std::nullopt};
        if (const auto where = state.location(s.clipID)) t.track = aiTrackName(where->track);
        out.push_back(std::move(t));
    }
    return out;
}

// Reports both results and AIToolErrors through `done`. A timeline request is answered before this
// returns, while a file waits for its probe.
void AITranscribeTool::targets(const AIToolArguments& args, const AICallContext& context, TargetsDone done) {
    VideoEditProject* project = context.projectID ? registry_.project(*context.projectID) : nullptr;
    const auto file = args.string("file");
    // A file is probed through an open project's probe cache, so it is probed once for all;
    // without any open project, through the tool's own.
    if (!project && file) {
        const auto open = registry_.allProjects();
        if (!open.empty()) {
            project = open.front();
        } else {
            // Kept in a member and not a local, because the probe reports through a callback;
            // later calls use it again.
            if (!prober_) prober_ = std::make_unique<VideoEditProject>();
            project = prober_.get();
        }
    }
    // Reached only without a file, since a file request has been given a project above.
    if (!project) return done(AIToolError("Not done: no project is open in Orvik. Nothing was changed."));
    if (!file) {
        try {
            return done(timelineTargets(args, project->state()));
        } catch (const AIToolError& error) {
            return done(error);
        }
    }
    const fs::path url = workspace_.fileURL(*file, context);
    // The arguments are copied into the callback, which may run after this call has returned.
    project->mediaImports({url}, [url, args, done = std::move(done)](std::vector<MediaFileImport> found) {
        const std::string name = url.filename().string();
        if (found.empty() || found.front().kind == MediaFileImport::Kind::image)
            return done(AIToolError(name + " has no sound Orvik can read."));
        const MediaFileImport& import = found.front();
        // For a 20 s file, source_in 5 and source_out 30 give 5–20, a length of 15 s. A negative
        // source_in is ignored and the start stays at 0.
        double start = 0, end = import.duration;
        try {
            const auto in = args.number("source_in");
            const auto out = args.number("source_out");
            if (in && *in >= 0) start = *in;
            if (out) end = std::min(*out, import.duration);
        } catch (const AIToolError& error) {
            return done(error);
        }
        const double length = end - start;
        // Written as a negated test so that a length that is not a number is refused too, as is an
        // end before the start.
        if (!(length >= 0.5)) return done(AIToolError("source_in / source_out leave less than half a second of " + name + "."));
        SoundClip sound;
        // The file has no clip on a timeline, so it gets a fresh ID just to fill the field; the
        // answer carries no ID or track for it.
        sound.clipID = platform::Uuid::random();
        sound.name = url.stem().string();
        sound.url = url;
        // The fingerprint is the key under which transcripts are stored and found, so it must be
        // built from the same values on each call.
        if (import.info)
            sound.fingerprint = TranscriptSidecarStore::fingerprint(url, import.info->fileBytes, import.info->duration);
        else
            sound.fingerprint = TranscriptSidecarStore::fingerprint(url, std::nullopt, std::nullopt);
        sound.knownAssetDuration = import.info ? import.info->duration : import.duration;
        // With equal starts and speed 1, timeline times are the file's own times, even when
        // reading begins at source_in.
        sound.sourceStart = sound.timelineStart = start;
        sound.sourceDuration = length;
        sound.speed = 1;
        done(std::vector<Target>{Target{std::move(sound), std::nullopt, std::nullopt}});
    });
}

// A sound with no entry gives a clip without sentences, not an error.
AITranscriptFormat::Clip AITranscribeTool::clip(const Target& target, const Entries& entries) {
    const SubtitleClipWindow window = target.window();
    AITranscriptFormat::Clip out;
    out.id = target.id;
    out.track = target.track;
    out.name = target.sound.name;
    out.start = target.sound.timelineStart;
    // The duration is in source seconds: 10 s played at speed 2 takes 5 s on the timeline. The
    // window's speed is used because it cannot be 0.
    out.end = out.start + target.sound.sourceDuration / window.speed;
    const auto entry = entries.find(target.sound.fingerprint);
    out.sentences = SpeechTranscript::sentences(entry == entries.end() ? std::vector<TimedWord>{} : entry->second.words,
                                                window, 0.6);
    return out;
}

// Errors found before targets() are thrown to the router; later ones have to go through `done`, as
// the callback may run when this call is over.
void AITranscribeTool::run(const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done) {
    if (!TranscriptionTask::shared().isSpeechAvailable())
        throw AIToolError("Speech transcription is not available on this computer.");
    const AIToolArguments& args = call.arguments;
    const std::string language = args.string("language").value_or("auto");
    if (const auto file = args.string("file")) {
        VideoEditProject* project = context.projectID ? registry_.project(*context.projectID) : nullptr;
        const fs::path url = workspace_.fileURL(*file, context);
        // Asking first: whether a file outside the AI's folders exists is itself something it may not learn.
        if (auto question = workspace_.requireReadAccess({url}, "listen to", args, project, context))
            return done(std::move(*question));
        // With an error code, exists() does not throw; a path that cannot be examined counts as
        // missing.
        std::error_code ec;
        if (!fs::exists(url, ec)) throw AIToolError(*file + " does not exist.");
    }
    // `this` is held until the file has been probed, so the tool must outlive that wait.
    targets(args, context, [this, args, language, context, done = std::move(done)](
                               std::variant<std::vector<Target>, AIToolError> found) {
        if (auto* error = std::get_if<AIToolError>(&found)) return done(*error);
        const auto& list = std::get<std::vector<Target>>(found);
        std::vector<SoundClip> sounds;
        for (const Target& t : list) sounds.push_back(t.sound);
        const auto stored = storedTranscripts(sounds, language);
        if (!stored) return done(startJob(sounds, language, context));
        // Reading the remaining arguments can throw AIToolError, which is turned into an answer
        // here.
        try {
            std::vector<AITranscriptFormat::Clip> clips;
            for (const Target& t : list) clips.push_back(clip(t, stored->entries));
            const auto maxChars = args.integer("max_chars");
            const auto from = args.number("from");
            const auto to = args.number("to");
            const bool words = args.boolean("words").value_or(false);
            // 12000 characters unless asked otherwise; a request for 500 becomes 1000 and one for
            // 100000 becomes 60000.
            const std::int64_t budget = maxChars ? std::clamp<std::int64_t>(*maxChars, 1000, 60000) : 12000;
            done(AIToolResult::ok(AITranscriptFormat::render(std::move(clips), stored->language, from, to, words, budget)));
        } catch (const AIToolError& error) {
            done(error);
        }
    });
}

}  // namespace tavlen
