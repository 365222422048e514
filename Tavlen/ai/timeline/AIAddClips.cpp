// The add_clips tool: media files probed, library items fetched and sound effects made one after
// the other, at most one subtitle file, and every clip placed in one undoable step.
#include "Tavlen/ai/timeline/AITimelineTools.h"

#include "Tavlen/ai/bridge/AISession.h"
#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/router/AIInvalidParameter.h"
#include "Tavlen/ai/router/AIToolUtilities.h"
#include "Tavlen/ai/router/AIVideoEngine.h"
#include "Tavlen/ai/access/AIWorkspace.h"
#include "Tavlen/ai/clip/AIStillWindow.h"
#include "Tavlen/ai/audio/AIAudioLibraryTools.h"
#include "mcp-kit/MCPVocabulary.h"
#include "Tavlen/ai/audio/AISoundEffects.h"
#include "Tavlen/ai/batch/AIBatchEdit.h"
#include "Tavlen/ai/batch/AITimelineNotes.h"
#include "Tavlen/ai/router/AIEditReport.h"
#include "Tavlen/ai/timeline/AITimelineChecks.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/import/MediaFileImport.h"
#include "Tavlen/editor/import/MediaImportRules.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/media/ffmpeg/MediaToolchain.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "core/media/FileURL.h"
#include "core/subtitles/SubtitleFormat.h"

#include <QPointer>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <memory>

namespace tavlen {

using mcpkit::JSONValue;
using AITimelineEdits::roundedMillis;

namespace {

// The refusal in addClips spells this number out in its text, so the two must be changed together.
constexpr std::size_t mostClips = 200;
constexpr const char* kImageWhileStarting = "The video engine is starting; retry adding the image shortly.";

// One entry of "clips" as parsed. An entry is either a file (url is set), a library item or a
// sound effect; for the last two url stays empty, and addClips relies on that when it collects the
// paths to ask about.
struct ClipRequest {
    std::filesystem::path url;
    std::optional<double> sourceIn, sourceOut, start, hitAt;
    std::optional<std::string> track;
    std::optional<std::string> sound;  // "separate" or "only"
    // The entry as the AI sent it, kept whole so that the answer can set what was asked for beside
    // what was applied.
    JSONValue item;
    bool isSubtitle = false;
    bool libraryItem = false;
    std::string libraryID;
    std::optional<std::string> libraryKind;  // "music" or "sound_effect"
    std::optional<AISoundEffectRequest> soundEffect;
    std::string fileText;  // `file` as the AI wrote it
    // A file the AI may not read without asking: it is looked at (does it exist?) only once the
    // read question has been answered, so that no refusal tells whether it is there.
    bool asked = false;
};

// The index is zero-based, so the first entry is named clips[0] in refusals.
std::string itemPrefix(std::size_t index) { return "clips[" + std::to_string(index) + "]"; }

// The refusal of a source window value: the one invalid_parameter refusal of the edit tools,
// as the refusal of one entry of the "clips" batch (its text and details name the entry).
AIToolError windowRefusal(std::size_t index, const std::string& parameter, double minimum, std::optional<double> maximum,
                          double requested) {
    return AIBatchEdit::failure(invalidParameterError(parameter, minimum, maximum, requested), "clips", index);
}

// The checks of an item's file, in order: it exists, and what goes only with other sources.
void checkFile(const ClipRequest& r, std::size_t index) {
    // The error_code overload does not throw: a path whose state cannot be determined counts as
    // missing and gets the same refusal.
    std::error_code error;
    if (!std::filesystem::exists(r.url, error)) throw AIToolError(itemPrefix(index) + ": " + r.fileText + " does not exist.");
    if (r.libraryKind) throw AIToolError(itemPrefix(index) + ": library_kind goes with library_id.");
    if (r.hitAt) throw AIToolError(itemPrefix(index) + ": hit_at works with sound_effect and library sound effects; place a file with start.");
}

// Reads one entry without opening its media. The source window is only stored here, because its
// bounds depend on a duration that is known once the file has been probed; start needs no such
// knowledge and is checked at once.
ClipRequest parseRequest(const JSONValue& item, std::size_t index, AIWorkspace& workspace, const AICallContext& context,
                         const AIToolArguments& arguments, const VideoEditProject& project) {
    const AIToolArguments keys{item.isObject() ? item : JSONValue(JSONValue::Object{})};
    ClipRequest r;
    // An entry that is not an object is read as an empty one, so no file, library_id or track is
    // found in it.
    r.item = item.isObject() ? item : JSONValue(JSONValue::Object{});
    const std::optional<double> hitAt = keys.number("hit_at");
    r.sourceIn = keys.number("source_in");
    r.sourceOut = keys.number("source_out");
    r.track = keys.string("track");
    r.start = keys.number("start");
    r.sound = keys.choice("sound", {"separate", "only"});
    if (r.start && (!std::isfinite(*r.start) || *r.start < 0))
        throw invalidParameterError(itemPrefix(index) + ".start", 0.0, std::nullopt, *r.start);
    const std::optional<std::string> file = keys.string("file");
    const std::optional<std::string> library = keys.string("library_id");
    const std::optional<std::string> libraryKind = keys.choice("library_kind", mcpkit::MCPVocabulary::libraryKinds);
    std::optional<AISoundEffectRequest> effect = AISoundEffectRequest::parse(r.item, index);
    // Exactly one source is allowed. A lone file skips this block; file with library_id enters it
    // and is refused by the first test, library_id with sound_effect by the second, and an entry
    // with none of the three by the last.
    if (!file || library || effect) {
        if (file || (library && effect) || (!library && !effect))
            throw AIToolError(itemPrefix(index) + ": give one of file, library_id or sound_effect.");
        r.libraryItem = library.has_value();
        r.libraryID = library.value_or("");
        r.libraryKind = libraryKind;
        r.hitAt = hitAt;
        r.soundEffect = std::move(effect);
        return r;
    }
    r.url = workspace.fileURL(*file, context);
    r.fileText = *file;
    r.libraryKind = libraryKind;
    r.hitAt = hitAt;
    // Existence is checked here just for files that need no question. For the others addClips runs
    // the same checkFile after the read question, so both paths give the same refusals.
    r.asked = workspace.asksBeforeReading(r.url, arguments, &project, context);
    if (!r.asked) checkFile(r, index);
    // The decision rests on the file name alone, so it can be made even for a file that may not be
    // read yet.
    r.isSubtitle = SubtitleFormats::detect(r.url.filename().string()).has_value();
    return r;
}

// The track an item asked for, checked against what it is: sound goes on audio tracks, a
// picture on video tracks. `name` is how the refusal names the item.
std::optional<TrackDropTarget> checkedTarget(const ClipRequest& r, bool isAudio, const std::string& name, std::size_t index,
                                             const TimelineState& state) {
    // Without a track of its own the entry carries no target, and the placement chooses where the
    // clip goes.
    if (!r.track) return std::nullopt;
    // The track name is resolved against the given state, which is why callers first check that
    // the document generation is still the one the call began with.
    const TrackDropTarget target = parseAITrack(*r.track, state);
    using K = TrackDropTarget::Kind;
    const bool pictureTrack = target.kind == K::main || target.kind == K::overlay || target.kind == K::newOverlayTop;
    const bool soundTrack = target.kind == K::audio || target.kind == K::newAudioBottom;
    if (isAudio && pictureTrack)
        throw AIToolError(itemPrefix(index) + ": " + name + " is audio, so it goes on an audio track (A1, A2…).");
    if (!isAudio && soundTrack)
        throw AIToolError(itemPrefix(index) + ": " + name +
                          " has a picture, so it goes on a video track (V1, V2…); sound=only puts just its sound here.");
    return target;
}

// Used when the document generation no longer matches the one noted at the start of the call.
constexpr const char* kProjectChanged = "The project changed while the files were being read. Try again.";
constexpr const char* kProjectClosed = "The project was closed while the files were being read.";

}  // namespace

// Sets the part of the source that a clip plays, in seconds. A missing source_in means 0 and a
// missing source_out the end of the source. Small overshoots are snapped to the ends, larger ones
// refused: with a duration of 10, the window -0.03 to 10.04 becomes 0 to 10, while a source_out of
// 10.06 is refused. The clip is written only after the last check, so a refusal leaves it as it
// was.
void AITimelineTools::applySourceWindow(EditClip& clip, std::optional<double> sourceIn, std::optional<double> sourceOut,
                                        std::size_t index, double duration) {
    const double requestedIn = sourceIn.value_or(0), requestedOut = sourceOut.value_or(duration);
    if (!std::isfinite(requestedIn)) throw windowRefusal(index, "source_in", 0, std::nullopt, requestedIn);
    if (!std::isfinite(requestedOut)) throw windowRefusal(index, "source_out", 0, std::nullopt, requestedOut);
    // A window is at least 0.1 s long, so a shorter source has no valid window at all. The later
    // checks rely on duration - 0.1 not being negative.
    if (duration < 0.1) throw windowRefusal(index, "source_out", 0.1, duration, requestedOut);
    double in = requestedIn, out = requestedOut;
    if (in > -0.05 && in < 0) in = 0;
    // Absorbs rounding error only: a source_in meant to be exactly 0.1 s before the end may come
    // out a hair above duration - 0.1.
    if (in > duration - 0.1 && in - (duration - 0.1) < 1e-9) in = duration - 0.1;
    if (out > duration && out - duration < 0.05) out = duration;
    // The upper bound told to the AI also respects the source_out it asked for. With a duration of
    // 10, source_in 12 and source_out 5, the stated maximum is 4.9 rather than 9.9, so a retry
    // within it also fits that source_out.
    if (!(in >= 0 && in <= duration - 0.1))
        throw windowRefusal(index, "source_in", 0, std::min(out, duration) - 0.1, requestedIn);
    // The lower bound follows source_in: with source_in 4 and a duration of 10, a source_out of
    // 4.05 is refused and the range given is 4.1 to 10. The 1e-9 keeps a window of exactly 0.1 s
    // from failing through rounding.
    if (!(out >= in + 0.1 - 1e-9 && out <= duration)) throw windowRefusal(index, "source_out", in + 0.1, duration, requestedOut);
    clip.sourceStart = in;
    // A window that passed thanks to the 1e-9 slack may be slightly under 0.1 s; this brings it
    // back to the minimum.
    clip.sourceDuration = std::max(out - in, 0.1);
}

// The counterpart of applySourceWindow for pictures, which have no duration of their own to
// measure against. AIStillWindow decides the window, and its refusal is reworded here to name the
// entry of the batch.
void AITimelineTools::applyImageWindow(EditClip& clip, std::optional<double> sourceIn, std::optional<double> sourceOut,
                                       std::size_t index) {
    const auto window = AIStillWindow::window(sourceIn, sourceOut, 0, 5, 60);
    if (const auto* refusal = std::get_if<AIStillWindow::Refusal>(&window))
        throw windowRefusal(index, refusal->parameter, refusal->minimum, refusal->maximum, refusal->requested);
    clip.sourceStart = std::get<AIStillWindow::Window>(window).start;
    clip.sourceDuration = std::get<AIStillWindow::Window>(window).duration;
}

namespace {

// What the callbacks of one add_clips call share. It is held by shared_ptr because the call
// returns before the files are ready. Entries are handled one after the other and gathered in
// planned; the timeline gets the clips only once the last entry is ready, so a refusal midway
// places none of them. The maps are keyed by clip id so that the answer can find each entry's
// details after placement.
struct Run {
    std::vector<ClipRequest> requests;
    std::optional<std::filesystem::path> subtitle;
    // Which of the subtitle file's texts and numbers were held to a project's bounds, in words.
    std::optional<std::string> subtitleHeld;
    std::vector<AITimelineEdits::PlannedClip> planned;
    std::map<platform::Uuid, JSONValue> requested;
    // Image clips and their files, handed to convertStill once the clips are on the timeline.
    std::vector<std::pair<platform::Uuid, std::filesystem::path>> stills;
    std::map<platform::Uuid, AudioLibraryItem> libraryItems;
    std::map<platform::Uuid, AISoundEffectTool::Made> effects;
    // The clips whose files run past the most a clip can keep (100 hours), which keep their first 100 hours, and
    // their files.
    std::map<platform::Uuid, std::filesystem::path> heldLengths;
    // The project's document generation when the call began. It is compared again after each
    // entry's wait, since the user may edit the project in the meantime.
    std::uint64_t generation = 0;
    bool insert = false;
    // A malformed insert is told once every item has been made ready, as the placement reads it.
    std::optional<AIToolError> insertRefusal;
};

// One library item of the call: its file fetched (or found in the cache), placed by its hit when
// the AI gave hit_at, its source window, and the planned clip on an audio track.
void addLibraryItem(std::shared_ptr<Run> run, std::size_t index, QPointer<VideoEditProject> guard, AIToolRouter::Done done,
                    std::function<void()> next) {
    AIAudioLibraryTools::audioLibraryFile(
        run->requests[index].libraryID, run->requests[index].libraryKind,
        [run, index, guard, done, next](std::variant<AIAudioLibraryTools::LibraryFile, AIToolError> got) {
            if (const auto* refusal = std::get_if<AIToolError>(&got)) return done(*refusal);
            // The project can be closed while the file is being fetched; the QPointer is then null
            // and must not be used.
            if (!guard) return done(AIToolError(kProjectClosed));
            try {
                // The binding refers into `got`, so applySourceWindow below changes this clip in
                // place before it is copied into the plan.
                auto& [clip, item] = std::get<AIAudioLibraryTools::LibraryFile>(got);
                ClipRequest r = run->requests[index];
                run->libraryItems[clip.id] = item;
                if (r.hitAt) {
                    if (!item.hit)
                        throw AIToolError(itemPrefix(index) + ": " + item.title + " has no hit point; place it with start.");
                    // Places the sound so that its hit falls on hit_at, overriding start and
                    // source_in. With a hit 1.2 s into the sound, hit_at 5 gives start 3.8 and
                    // source_in 0. With hit_at 0.5 the sound would have to begin before the
                    // timeline does, so start is 0 and the first 0.7 s are cut: the hit still
                    // plays at 1.2 - 0.7 = 0.5.
                    const double d = *r.hitAt - *item.hit;
                    r.start = std::max(d, 0.0);
                    r.sourceIn = d >= 0 ? 0.0 : -d;
                }
                AITimelineTools::applySourceWindow(clip, r.sourceIn, r.sourceOut, index, item.duration);
                if (guard->documentGeneration() != run->generation) throw AIToolError(kProjectChanged);
                const std::optional<TrackDropTarget> target = checkedTarget(r, true, item.title, index, guard->state());
                run->requested[clip.id] = r.item;
                run->planned.push_back({clip, true, target, r.start, false});
                // Called inside the try, so an AIToolError thrown while the next entry is being
                // started also reaches done.
                next();
            } catch (const AIToolError& error) {
                done(error);
            }
        });
}

}  // namespace

// Checks the whole call first, then works through the entries with `step`, which calls itself for
// the next index from each entry's callback, and ends in `finish`. Refusals before the first wait
// are thrown to the caller; those that arise in callbacks have no caller left to catch them and go
// through done.
void AITimelineTools::addClips(const Call& call, const AICallContext& context, Done done) {
    const std::optional<JSONValue::Array> clips = call.arguments.list("clips");
    if (!clips || clips->empty()) throw AIToolError("clips is required.");
    if (clips->size() > mostClips) throw AIToolError("Add at most 200 clips per call.");
    VideoEditProject& project = projectOf(context);
    auto run = std::make_shared<Run>();
    // Every entry is parsed before anything is fetched, made or probed, so a malformed last entry
    // costs no work on the earlier ones.
    for (std::size_t i = 0; i < clips->size(); ++i)
        run->requests.push_back(parseRequest((*clips)[i], i, workspace_, context, call.arguments, project));
    std::vector<std::filesystem::path> files;
    // Subtitle files are included, since they are read too; library items and sound effects have
    // an empty url and are left out.
    for (const ClipRequest& r : run->requests)
        if (!r.url.empty()) files.push_back(r.url);
    if (std::optional<AIToolResult> ask = workspace_.requireReadAccess(files, "read", call.arguments, &project, context))
        return done(std::move(*ask));
    // Reached only when no question is pending, so the existence of these files may now be told.
    for (std::size_t i = 0; i < run->requests.size(); ++i)
        if (run->requests[i].asked) checkFile(run->requests[i], i);
    for (const ClipRequest& r : run->requests)
        if (r.isSubtitle) {
            if (run->subtitle) throw AIToolError("A project has one subtitle track; add one subtitle file at a time.");
            run->subtitle = r.url;
        }
    try {
        run->insert = call.arguments.boolean("insert").value_or(false);
    } catch (const AIToolError& refusal) {
        run->insertRefusal = refusal;
    }
    // Taken before the first wait, so that an edit made during any of the waits shows up as a
    // different generation.
    run->generation = project.documentGeneration();

    QPointer<VideoEditProject> guard(&project);
    // The function lives behind a shared_ptr so that it can call itself from later callbacks. It
    // captures itself only weakly, as a strong capture would form a cycle and never be freed; the
    // pending callbacks hold the strong reference that keeps the chain alive between entries.
    auto step = std::make_shared<std::function<void(std::size_t)>>();
    auto finish = [this, run, guard, context, done]() {
        // Thrown rather than passed to done, because `step` calls finish inside a try that hands
        // the error on.
        if (run->insertRefusal) throw *run->insertRefusal;
        VideoEditProject& p = *guard;
        auto place = [this, run, guard, context, done]() {
            if (!guard) return done(AIToolError(kProjectClosed));
            VideoEditProject& p = *guard;
            TimelineEditReport placement;
            // A call with just a subtitle file has nothing to place; the report then stays empty
            // and the timeline gets no clip edit.
            if (!run->planned.empty()) placement = p.applyPlannedPlacement(run->planned, run->insert, p.linkageEnabled());
            for (const auto& [id, image] : run->stills) p.convertStill(id, image, run->generation);
            const TimelineState& after = p.state();
            // Built from the state after placement, so that the new clips have short ids as well.
            const AIShortIDs table(after);
            const PixelSize canvas = after.canvasSize();
            JSONValue::Array added;
            std::optional<double> earliest;
            double pictureEnd = 0, soundEnd = 0;
            // The picture's end is taken over the whole timeline, not just the added clips: new
            // sound under an older, longer picture is no overrun.
            for (const EditClip& c : after.allClips())
                if (!c.isAudioOnly) pictureEnd = std::max(pictureEnd, c.timelineEnd());
            std::set<platform::Uuid> ids;
            std::vector<AudioLibraryItem> placedItems;
            for (const AITimelineEdits::PlannedClip& planned : run->planned) {
                ids.insert(planned.clip.id);
                const EditClip* c = after.clip(planned.clip.id);
                const std::optional<ClipLocation> at = after.location(planned.clip.id);
                // A planned clip that is not on the timeline after placement is left out of
                // "added".
                if (!c || !at) continue;
                earliest = std::min(earliest.value_or(INFINITY), c->timelineStart);
                if (planned.isAudio) soundEnd = std::max(soundEnd, c->timelineEnd());
                JSONValue::Object entry{{"id", table.shortID(c->id)},
                                        {"track", aiTrackName(at->track)},
                                        {"start", roundedMillis(c->timelineStart)},
                                        {"end", roundedMillis(c->timelineEnd())}};
                // What the item asked for beside where the clip landed: a start the magnet or the
                // track rules moved, a window snapped to the source's ends.
                const AIEditReport::Map report =
                    AIEditReport::clipChange(run->requested[c->id], nullptr, *c, after, canvas.width, canvas.height);
                for (const char* key : {"requested", "applied", "adjustments"})
                    if (const auto part = report.find(key); part != report.end()) entry[key] = part->second;
                if (const auto item = run->libraryItems.find(c->id); item != run->libraryItems.end()) {
                    // The hit where it plays after placement, whether or not the AI asked for one.
                    entry["library_id"] = item->second.id;
                    entry["title"] = item->second.title;
                    // Timeline position of the hit: the clip's start plus the hit's offset, less
                    // what was cut from the front. Start 0, hit 1.2 and a source start of 0.7 give
                    // 0.5. The sound effect branch below uses the same sum.
                    if (item->second.hit) entry["hit_at"] = roundedMillis(c->timelineStart + *item->second.hit - c->sourceStart);
                    placedItems.push_back(item->second);
                } else {
                    // A still image is named by its picture file rather than by the clip's source.
                    // A URL that does not convert to a path is shown as it stands.
                    const std::string& url = c->stillImageURL ? *c->stillImageURL : c->sourceURL.get();
                    const std::optional<std::filesystem::path> file = FileURL::toPath(url);
                    entry["file"] = workspace_.displayPath(file ? *file : std::filesystem::path(url), context);
                    if (const auto effect = run->effects.find(c->id); effect != run->effects.end()) {
                        entry["sound_effect"] = std::string(rawValue(effect->second.parameters.preset));
                        entry["hit_at"] = roundedMillis(c->timelineStart + effect->second.hitAt - c->sourceStart);
                    }
                }
                // Said as the import says it, so the length the project opens with is the one told.
                if (const auto held = run->heldLengths.find(c->id); held != run->heldLengths.end())
                    if (std::optional<std::string> note = MediaImportRules::heldLengthNotice({held->second}))
                        entry["note"] = std::move(*note);
                // The plan held only the picture clip; its separate sound is looked up on the
                // timeline, where it has an id and a track of its own to report.
                if (planned.separateSound)
                    if (const std::optional<EditClip> sound = after.detachedAudio(c->id))
                        if (const std::optional<ClipLocation> soundAt = after.location(sound->id)) {
                            entry["sound_id"] = table.shortID(sound->id);
                            entry["sound_track"] = aiTrackName(soundAt->track);
                        }
                added.emplace_back(std::move(entry));
            }
            if (context.projectID) {
                AIEditReveal edit;
                edit.clipIDs = ids;
                edit.time = earliest;
                session_.revealEdit(edit, p, *context.projectID, false);
            }
            JSONValue::Object answer{{"added", JSONValue(std::move(added))},
                                     {"timeline_duration", roundedMillis(after.duration())}};
            if (const std::vector<std::string> credits = AIAudioLibraryTools::needingCredit(placedItems); !credits.empty()) {
                JSONValue::Array lines(credits.begin(), credits.end());
                answer["credits"] = JSONValue(std::move(lines));
            }
            // The magnet entry appears only when magnetNote has something to say about the clips
            // it moved.
            if (std::optional<JSONValue> note = magnetNote(placement.magnetMoved)) answer["magnet"] = std::move(*note);
            if (run->subtitle)
                answer["subtitles"] = run->subtitle->filename().string() + " is now the subtitle track (" +
                                      std::to_string(after.subtitleCues(false).size()) + " lines)." +
                                      (run->subtitleHeld ? " " + *run->subtitleHeld : std::string());
            // Told only when there is a picture at all and the added sound outlasts it by more
            // than half a second: with the picture ending at 40 s, sound to 42 s gets the note and
            // sound to 40.4 s does not.
            if (pictureEnd > 0 && soundEnd > pictureEnd + 0.5) {
                // to_chars ignores the locale, so the decimal sign is a point whatever the system
                // language: 12.34 becomes "12.3".
                auto oneDecimal = [](double v) {
                    std::array<char, 64> b{};
                    auto [end, e] = std::to_chars(b.data(), b.data() + b.size(), v, std::chars_format::fixed, 1);
                    return e == std::errc() ? std::string(b.data(), end) : std::string();
                };
                answer["note"] = "The sound runs to " + oneDecimal(soundEnd) + " s, past the end of the picture at " +
                                 oneDecimal(pictureEnd) +
                                 " s, so the video goes on over a black screen: for narration replacement use "
                                 "sync_voiceover; otherwise trim via edit_clip source_out (source seconds) and fade_out, "
                                 "or add more picture.";
            }
            done(AIToolResult::ok(JSONValue(std::move(answer)), true));
        };
        // With a subtitle file the clips wait for its attachment, so a file that cannot be read
        // ends the call before any clip is placed.
        if (!run->subtitle) return place();
        // Clears an older notice, so that the one quoted on failure below does not come from
        // something earlier.
        p.setNotice(std::nullopt);
        // Whether this read landed, not whether the track's file name matches: the same file
        // attached again and now unreadable would otherwise pass its old lines off as new.
        p.attachSubtitleFile(*run->subtitle, [guard, run, place, done](const VideoEditProject::SubtitleAttachment& attachment) {
            if (!guard) return done(AIToolError(kProjectClosed));
            if (!attachment.attached)
                return done(AIToolError(guard->notice().value_or("Orvik could not read " +
                                                                 run->subtitle->filename().string() + ".")));
            // Must be set before place(), which adds it to the subtitle sentence of the answer.
            run->subtitleHeld = attachment.heldNote;
            place();
        });
    };
    // A sound effect: made (or found) in the AI's sound-effects folder, read back as a clip and
    // placed so that its hit lands on hit_at.
    auto addSoundEffect = [this, run, guard, context, done](std::shared_ptr<std::function<void(std::size_t)>> next,
                                                           std::size_t index) {
        const AISoundEffectRequest& effect = *run->requests[index].soundEffect;
        const std::filesystem::path folder = workspace_.outputFolder(AIWorkspace::OutputKind::soundEffects, guard, context);
        auto onMade = [run, guard, done, next, index](AISoundEffectTool::Made made) {
            if (!guard) return done(AIToolError(kProjectClosed));
            // The finished effect is read back through the same import as an ordinary file, which
            // yields the clip and its measured duration.
            guard->mediaImports({made.url}, [run, guard, done, next, index, made](std::vector<MediaFileImport> found) {
                try {
                    if (!guard) return done(AIToolError(kProjectClosed));
                    ClipRequest& r = run->requests[index];
                    const std::string name = made.url.filename().string();
                    if (found.empty())
                        throw AIToolError(itemPrefix(index) + ": Orvik could not read back the sound effect file " + name + ".");
                    EditClip clip = found.front().makeClip();
                    clip.volume = AITimelineTools::gain(r.soundEffect->volumeDB);
                    // hit_at takes precedence over start and source_in. With neither hit_at nor
                    // start, the effect goes to the playhead as it stands now, after the effect
                    // has been made, not as it stood when the call arrived.
                    if (r.soundEffect->hitAt) {
                        const AIHitPlacement at = placeHit(*r.soundEffect->hitAt, made.hitAt);
                        r.start = at.start;
                        r.sourceIn = at.sourceIn;
                    } else if (!r.start) {
                        r.start = guard->clock().time();
                    }
                    applySourceWindow(clip, r.sourceIn, r.sourceOut, index, found.front().duration);
                    run->effects[clip.id] = made;
                    // Checked before the track is resolved, since a track name such as A2 may mean
                    // something else after an edit.
                    if (guard->documentGeneration() != run->generation)
                        throw AIToolError(kProjectChanged);
                    const std::optional<TrackDropTarget> target = checkedTarget(r, true, name, index, guard->state());
                    run->requested[clip.id] = r.item;
                    run->planned.push_back({clip, true, target, r.start, false});
                    (*next)(index + 1);
                } catch (const AIToolError& error) {
                    done(error);
                }
            });
        };
        AISoundEffectTool::make(effect, folder, onMade, [done](AIToolError error) { done(error); });
    };
    *step = [this, run, guard, done, finish, addSoundEffect, weak = std::weak_ptr(step)](std::size_t index) {
        if (!guard) return done(AIToolError(kProjectClosed));
        while (index < run->requests.size() && run->requests[index].isSubtitle) ++index;
        // Subtitle entries were skipped just above because finish attaches them, so a call with
        // only a subtitle file arrives here at once.
        if (index == run->requests.size()) {
            try {
                return finish();
            } catch (const AIToolError& error) {
                return done(error);
            }
        }
        // Succeeds because whoever is calling holds a strong reference: addClips for the first
        // entry, the previous entry's callback after that. Passing it on keeps the function alive
        // through the next wait.
        auto self = weak.lock();
        if (run->requests[index].libraryItem) return addLibraryItem(run, index, guard, done, [self, index] { (*self)(index + 1); });
        if (run->requests[index].soundEffect) return addSoundEffect(self, index);
        guard->mediaImports({run->requests[index].url}, [this, run, guard, done, self, index](std::vector<MediaFileImport> found) {
            try {
                if (!guard) return done(AIToolError(kProjectClosed));
                const ClipRequest& r = run->requests[index];
                const std::string name = r.url.filename().string();
                // An empty result means that the import found nothing usable in the file.
                if (found.empty()) throw AIToolError(itemPrefix(index) + ": Orvik cannot use " + name + " as a clip.");
                const MediaFileImport& import = found.front();
                EditClip clip = import.makeClip();
                bool isAudio = import.kind == MediaFileImport::Kind::audio, separate = false;
                // An image becomes a clip through ffmpeg: while it is still being looked for the AI
                // is asked to retry; when the lookup found none, it is told so.
                if (import.kind == MediaFileImport::Kind::image) {
                    const MediaToolchain& engine = AIVideoEngine::toolchain();
                    if (!engine.runtime() && engine.isResolving())
                        throw AIVideoEngine::startingRefusal(kImageWhileStarting, {{"index", static_cast<double>(index)}});
                    if (!engine.runtime()) throw AIVideoEngine::unavailableRefusal(engine);
                }
                if (r.sound && import.kind != MediaFileImport::Kind::video)
                    throw AIToolError(itemPrefix(index) + ": sound is for video files; " + name + " is not one.");
                // The stream details may be absent; such a clip is treated as having no sound.
                if (r.sound && (!clip.info || !clip.info->hasAudio))
                    throw AIToolError(itemPrefix(index) + ": " + name + " has no sound.");
                if (import.kind == MediaFileImport::Kind::image) {
                    applyImageWindow(clip, r.sourceIn, r.sourceOut, index);
                    run->stills.emplace_back(clip.id, r.url);
                } else {
                    // The clip is swapped for its audio before the window is applied, so the
                    // window lands on the clip that is really placed. isAudio then makes
                    // checkedTarget ask for an audio track.
                    if (r.sound == "only") {
                        clip = clip.detachedAudioClip(std::nullopt);
                        isAudio = true;
                    }
                    // The picture clip stays the planned one; the flag tells the placement to put
                    // its sound in a clip of its own.
                    separate = r.sound == "separate";
                    applySourceWindow(clip, r.sourceIn, r.sourceOut, index, import.duration);
                }
                if (guard->documentGeneration() != run->generation) throw AIToolError(kProjectChanged);
                const std::optional<TrackDropTarget> target = checkedTarget(r, isAudio, name, index, guard->state());
                run->requested[clip.id] = r.item;
                if (import.lengthHeld()) run->heldLengths[clip.id] = r.url;
                run->planned.push_back({clip, isAudio, target, r.start, separate});
                (*self)(index + 1);
            } catch (const AIToolError& error) {
                done(error);
            }
        });
    };
    // Asked for before the first entry, since the image branch of `step` depends on the state of
    // this lookup.
    AIVideoEngine::toolchain().resolveIfNeeded();
    (*step)(0);
}

}  // namespace tavlen
