#include "Tavlen/ai/voiceover/AIVoiceoverTools.h"

#include "Tavlen/ai/access/AIWorkspace.h"
#include "Tavlen/ai/bridge/AIRound.h"
#include "Tavlen/ai/cloud/voice/PellamVoiceResume.h"
#include "Tavlen/ai/cloud/voice/PellamVoiceoverRun.h"
#include "Tavlen/ai/bridge/AISession.h"
#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/router/AIToolUtilities.h"
#include "Tavlen/ai/subtitles/AISubtitleTools.h"
#include "Tavlen/ai/timeline/AITimelineChecks.h"
#include "Tavlen/ai/voiceover/AISpeechSynthesis.h"
#include "Tavlen/ai/voiceover/AIVoiceDownload.h"
#include "Tavlen/ai/voiceover/AIVoiceoverPlanning.h"
#include "Tavlen/ai/voiceover/AIVoiceoverSubtitles.h"
#include "Tavlen/ai/voiceover/AIVoiceoverSyncTool.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/import/MediaFileImport.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/media/read/MediaRead.h"
#include "Tavlen/media/subtitles/SubtitleFrameGeometry.h"
#include "Tavlen/voice/pack/KokoroVoicePack.h"
#include "Tavlen/voice/speech/KokoroVoiceSpeech.h"
#include "core/media/ExportFileName.h"
#include "core/media/FileURL.h"
#include "core/subtitles/SubtitleSegmentationConfig.h"
#include "platform/media/ParallelRows.h"

#include <QPointer>

#include <algorithm>
#include <deque>
#include <system_error>
#include <utility>

namespace tavlen {

using mcpkit::JSONValue;
using AITimelineEdits::roundedMillis;
using AIVoiceoverTool::Plan;

namespace {

constexpr const char* kChangedWhileSpoken = "The project changed while the voiceover was being made. No lines were added.";
constexpr const char* kChangedBeforeInsert = "The project changed while the voiceover was being made. Try again.";
constexpr const char* kMissingOutputs = "The voiceover did not return all the lines.";
constexpr const char* kCloudWordsMissing =
    "Pellam did not say when each word is spoken for some lines, so those lines have no subtitles. Run "
    "generate_subtitles on the voiceover clips, or use Orvik's own voice.";
constexpr const char* kProjectClosed = "The project was closed while the voiceover was being made. No lines were added.";
constexpr const char* kCloudUnavailable =
    "Not done: Pellam voices cannot be used in this Orvik (it has no cloud account). Nothing was sent or charged. Call "
    "add_voiceover with one of Orvik's own voices or a system voice.";
constexpr const char* kStopped = "Not done: the user stopped the AI while the voiceover was being made. No lines were added.";

// Whatever the engines threw, worded for the AI.
AIToolError asToolError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const AIToolError& e) {
        return e;  // with its details
    } catch (...) {
    }
    return AIToolError(failureMessage(error, "The voiceover could not be spoken."));
}

std::string qualityName(const AIVoiceChoice& choice) {
    if (std::holds_alternative<AIVoiceChoice::Kokoro>(choice.engine)) return "Orvik voice";
    if (std::holds_alternative<AIVoiceChoice::Pellam>(choice.engine)) return "Pellam voice";
    const int quality = std::get<AIVoiceChoice::System>(choice.engine).voice.quality;
    return quality > 2 ? "Premium" : quality == 2 ? "Enhanced" : "basic";
}

std::string voiceName(const AIVoiceChoice& choice) {
    if (const auto* k = std::get_if<AIVoiceChoice::Kokoro>(&choice.engine)) return k->voice;
    if (const auto* p = std::get_if<AIVoiceChoice::Pellam>(&choice.engine)) return p->voice;
    return std::get<AIVoiceChoice::System>(choice.engine).voice.name;
}

// The segmentation of voice-over subtitles: the generation rules with the project's line room.
SubtitleSegmentationConfig subtitleConfig(const Plan& plan, const TimelineState& state) {
    const std::int64_t lines = plan.maxLines ? *plan.maxLines : state.subtitleMaxLines;
    const double frameDuration = 1.0 / std::max(state.frameRate.fps(), 1);
    const BurnInStyle style = state.projectSubtitleStyle ? *state.projectSubtitleStyle : AISubtitleTools::pageStyle();
    const PixelSize frame = state.canvasSize();
    const double room =
        SubtitleFrameGeometry::lineCapacity(style, state.subtitleLayout, frame.width, frame.height, state.subtitleHighlight);
    SubtitleSegmentationConfig config = SubtitleSegmentationConfig::generation(plan.language, frameDuration, room, lines);
    config.splitsAtClauses = false;
    return config;
}

}  // namespace

struct AIVoiceoverTools::Import {
    AIVoiceoverInput input;
    QPointer<VideoEditProject> project;
    std::optional<std::vector<Output>> outputs;
    std::optional<double> base;
    AICallContext context;
    PlanDone done;
    std::vector<AIVoiceoverTool::Spoken> spoken;  // read back as clips, in line order
    std::vector<std::filesystem::path> urls;  // one per line asked for, named as it is about to be spoken
    std::size_t asked = 0;                    // lines handed to the speaker
    std::deque<Output> heard;                 // spoken, not yet read back
    bool importing = false;
    bool finished = false;
    std::size_t speaking = 0;  // handed to the speaker, not yet answered
    // A system voice's line spoken, levelled and encoded into memory ahead of its turn.
    struct Ahead {
        using Made = std::variant<std::shared_ptr<AISpeechSynthesis::SystemSynthesis::EncodedLine>, std::exception_ptr>;
        std::size_t index = 0;
        std::shared_ptr<AISpeechSynthesis::SystemSynthesis> synthesis;
        std::optional<Made> made;
        std::function<void()> then;  // the line's turn, when it came before the line was made
    };
    std::deque<std::shared_ptr<Ahead>> ahead;  // in line order, the next line's turn first
    std::size_t aheadAsked = 0;                // the next line to hand to the speaker ahead
};

AIVoiceoverTools::AIVoiceoverTools(OpenProjects& registry, AISession& session, AIWorkspace& workspace, AIJobs& jobs)
    : registry_(registry), session_(session), workspace_(workspace), jobs_(jobs), speaker_(&AIVoiceoverTools::speak) {}

void AIVoiceoverTools::install(AIToolRouter& router) {
    router.setBody(mcpkit::MCPToolName::addVoiceover,
                   [this](const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done) {
                       run(call, context, std::move(done));
                   });
    router.setBody(mcpkit::MCPToolName::syncVoiceover,
                   [this](const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done) {
                       syncVoiceover(call, context, std::move(done));
                   });
}

void AIVoiceoverTools::syncVoiceover(const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done) {
    VideoEditProject& project = callProject(registry_, context);
    auto tool = AIVoiceoverSyncTool::start(call.arguments, project, AIVoiceoverSyncTool::applicationServices(project));
    AIVoiceoverSyncTool::Committed committed;
    if (committed_) committed = [this, context](AIToolResult result) { return committed_(context, std::move(result)); };
    done(tool->run(jobs_, context, std::move(committed)));
}

AILocalVoices AIVoiceoverTools::localVoices() const {
    if (voices_) return voices_();
    KokoroVoicePack& pack = KokoroVoicePack::shared();
    AILocalVoices voices;
    if (pack.state().kind == KokoroVoicePack::State::Kind::installed) voices.onDeviceVoices = KokoroVoicePack::availableVoices();
    voices.systemVoices = AISpeechSynthesis::installedVoices();
    voices.packSize = AIVoiceoverTool::voicePackSizeText(pack);
    return voices;
}

bool AIVoiceoverTools::stopped(const AICallContext& context) const {
    const std::optional<std::string>& id = context.stopProjectID ? context.stopProjectID : context.projectID;
    AIRound* round = rounds_ && id ? rounds_->find(*id) : nullptr;
    return round && round->phase() == AIRound::Phase::stopped;
}

void AIVoiceoverTools::run(const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done) {
    const AIToolArguments& arguments = call.arguments;
    // The resume of an interrupted cloud voice-over comes first; a call that is none goes on.
    // Without an open project only a call that names neither key may go on (a download).
    const bool open = context.projectID && registry_.project(*context.projectID);
    if (open || arguments.member("resume") || arguments.member("generate_missing")) {
        VideoEditProject& project = callProject(registry_, context);
        auto start = [this, &project, &context](AIVoiceoverInput input, std::unique_ptr<PellamVoiceRecovery> recovery,
                                                bool generateMissing, std::optional<std::string> confirmToken) {
            return startCloudRun(std::move(input), project, context, std::move(recovery), generateMissing,
                                 std::move(confirmToken));
        };
        if (std::optional<AIToolResult> answer = resumeVoiceover(arguments, project, context, workspace_, start))
            return done(std::move(*answer));
    }
    if (std::optional<AIToolResult> answer =
            AIVoiceoverTool::downloadVoices(arguments, jobs_, KokoroVoicePack::shared(), context))
        return done(std::move(*answer));

    VideoEditProject& project = callProject(registry_, context);
    auto resolve = [this, &context](const std::string& path) { return workspace_.fileURL(path, context); };
    // A cloned voice is sent to the cloud: the user agrees to that file leaving the computer
    // before anything is read or sent. A missing file is refused before the lines are read.
    if (std::optional<AIVoiceoverInput::Clone> clone = AIVoiceoverInput::Clone::parse(arguments, resolve))
        if (std::optional<AIToolResult> question =
                workspace_.requireReadAccess({clone->url}, "send to Pellam", arguments, &project, context))
            return done(std::move(*question));

    const AIVoiceoverTool::PlanSources sources{
        project.state(),
        project.documentGeneration(),
        workspace_.outputFolder(AIWorkspace::OutputKind::voiceovers, &project, context),
        resolve,
        localVoices(),
        hasPellamKey_ && hasPellamKey_(),
    };
    AIVoiceoverInput input = AIVoiceoverTool::plan(arguments, sources);
    if (std::holds_alternative<AIVoiceChoice::Pellam>(input.choice.engine))
        return done(startCloudRun(std::move(input), project, context, nullptr, true, std::nullopt));

    QPointer<VideoEditProject> guard(&project);
    const std::uint64_t landing = takeLanding(&project);
    importSpokenLines(input, project, std::nullopt, std::nullopt, context,
                      [this, guard, context, done, landing, key = &project](std::variant<Plan, AIToolError> made) {
                          land(key, landing, [this, guard, context, done, made = std::move(made)] {
                              if (auto* error = std::get_if<AIToolError>(&made)) return done(*error);
                              if (!guard) return done(AIToolError(kProjectClosed));
                              try {
                                  done(apply(std::get<Plan>(made), *guard, context));
                              } catch (const AIToolError& error) {
                                  done(error);
                              }
                          });
                      });
}

std::uint64_t AIVoiceoverTools::takeLanding(const VideoEditProject* project) {
    const std::uint64_t ticket = nextLanding_++;
    landings_[project].push_back({ticket, nullptr});
    return ticket;
}

void AIVoiceoverTools::land(const VideoEditProject* project, std::uint64_t ticket, std::function<void()> apply) {
    auto queue = landings_.find(project);
    if (queue == landings_.end()) return apply();
    for (Landing& waiting : queue->second)
        if (waiting.ticket == ticket) waiting.apply = std::move(apply);
    // Every call at the front whose lines are ready lands, in the order they were accepted.
    while (queue != landings_.end() && !queue->second.empty() && queue->second.front().apply) {
        std::function<void()> next = std::move(queue->second.front().apply);
        queue->second.pop_front();
        if (queue->second.empty()) landings_.erase(queue);
        next();  // may accept another call of this project
        queue = landings_.find(project);
    }
}

AIToolResult AIVoiceoverTools::startCloudRun(AIVoiceoverInput input, VideoEditProject& project, const AICallContext& context,
                                            std::unique_ptr<PellamVoiceRecovery> recovery, bool generateMissing,
                                            std::optional<std::string> confirmToken) {
    if (!cloud_) throw AIToolError(kCloudUnavailable);
    std::shared_ptr<PellamVoiceoverRun> run =
        PellamVoiceoverRun::make(*cloud_, std::move(input), project, registry_.shortID(project), std::move(recovery),
                                 generateMissing, services_ ? std::optional<PellamVoiceServices>(*services_) : std::nullopt);
    // The AI job keeps a started run alive; a run whose record another run already works on
    // answers with that job and goes here.
    return run->start(context, std::move(confirmToken));
}

void AIVoiceoverTools::importSpokenLines(const AIVoiceoverInput& input, VideoEditProject& project,
                                         std::optional<std::vector<Output>> outputs, std::optional<double> base,
                                         const AICallContext& context, PlanDone done) {
    if (input.generation != project.documentGeneration()) return done(AIToolError(kChangedWhileSpoken));
    if (outputs && outputs->size() != input.lines.size()) return done(AIToolError(kMissingOutputs));
    std::vector<std::filesystem::path> urls;
    auto run = std::make_shared<Import>(
        Import{input, &project, std::move(outputs), base, context, std::move(done), {}, std::move(urls), 0, {}, false, false,
               0, {}, 0});
    if (run->outputs) {
        run->heard.assign(run->outputs->begin(), run->outputs->end());
        run->asked = run->input.lines.size();
        return importNext(run);
    }
    speakNext(run);
}

void AIVoiceoverTools::finish(const std::shared_ptr<Import>& run, std::variant<Plan, AIToolError> made) {
    if (run->finished) return;
    run->finished = true;
    run->asked = run->input.lines.size();
    for (const auto& ahead : run->ahead) {  // a line made ahead is never written
        ahead->synthesis->cancel();
        ahead->then = nullptr;
    }
    run->ahead.clear();
    run->done(std::move(made));
}

void AIVoiceoverTools::speakNext(const std::shared_ptr<Import>& run) {
    while (!run->finished && run->asked < run->input.lines.size() && run->speaking == 0 &&
           run->spoken.size() == run->asked) {
        if (!run->project) return finish(run, AIToolError(kProjectClosed));
        if (stopped(run->context)) return finish(run, AIToolError(kStopped));
        const std::size_t index = run->asked++;
        // The line's file is named as it is about to be spoken: the folder made, the first free
        // name taken, and held in pathsInUse until the line is spoken.
        std::error_code error;
        std::filesystem::create_directories(run->input.folder, error);
        // The system's error passes on unchanged, in the words every tool gives one.
        if (error) return finish(run, AIToolError("Orvik could not do that: " + error.message()));
        run->urls.push_back(AIVoiceoverTool::voiceFile(run->input.folder, run->input.lines[index].text));
        const std::filesystem::path url = run->urls.back();
        AIVoiceoverTool::pathsInUse().insert(url.string());
        ++run->speaking;
        if (ownSpeaker_ && std::holds_alternative<AIVoiceChoice::System>(run->input.choice.engine)) {
            speakSystemLine(run, index, url);
            continue;
        }
        speaker_(run->input.lines[index], run->input, url,
                 [this, run, url](Spoken spoken) { lineSpoken(run, url, std::move(spoken)); });
    }
}

// One line's end: its name is free again, and the next line follows or the run ends.
void AIVoiceoverTools::lineSpoken(const std::shared_ptr<Import>& run, const std::filesystem::path& url, Spoken spoken) {
    AIVoiceoverTool::pathsInUse().erase(url.string());
    --run->speaking;
    if (run->finished) return;
    if (auto* failure = std::get_if<std::exception_ptr>(&spoken)) return finish(run, asToolError(*failure));
    run->heard.push_back(std::move(std::get<Output>(spoken)));
    importNext(run);
}

// How many lines are encoded at once, and how far ahead of its turn a line is spoken: the
// encoder is the slow part, so every core this process may use works on a line of its own
// while the line whose turn it is is written and read back.
static std::size_t linesEncodedAtOnce() {
    static const std::size_t lines = std::clamp<std::size_t>(static_cast<std::size_t>(platform::media::usableCores()), 1, 4);
    return lines;
}
// Each line is encoded in as many pieces at once as leaves a core for each of the lines encoded
// beside it (a piece more costs the encoder its warm-up again); the last lines of a call, which
// have fewer lines beside them, take the cores the others leave.
static int piecesOfALine(std::size_t linesFromHere) {
    const std::size_t beside = std::clamp<std::size_t>(linesFromHere, 1, linesEncodedAtOnce());
    return std::max(1, platform::media::usableCores() / static_cast<int>(beside));
}

void AIVoiceoverTools::sayAhead(const std::shared_ptr<Import>& run, std::size_t index) {
    using SystemSynthesis = AISpeechSynthesis::SystemSynthesis;
    using Made = Import::Ahead::Made;
    auto ahead = std::make_shared<Import::Ahead>();
    ahead->index = index;
    ahead->synthesis = systemSpeaker_ ? std::make_shared<SystemSynthesis>(systemSpeaker_) : std::make_shared<SystemSynthesis>();
    run->ahead.push_back(ahead);
    const AISystemVoice voice = std::get<AIVoiceChoice::System>(run->input.choice.engine).voice;
    const double pitch = run->input.choice.pitch, rate = AIVoiceChoice::systemRate(run->input.speed);
    // Spoken on the voice queue, one line at a time in line order; then levelled and encoded
    // beside the other lines; the result goes back to the main thread, where the turn takes it.
    auto made = [ahead](Made result) {
        MainThread::post([ahead, result = std::move(result)]() mutable {
            ahead->made = std::move(result);
            if (ahead->then) std::exchange(ahead->then, nullptr)();
        });
    };
    const int pieces = piecesOfALine(run->input.lines.size() - index);
    MediaRead::voice().add([synthesis = ahead->synthesis, text = run->input.lines[index].text, voice, pitch, rate, pieces, made] {
        std::shared_ptr<SystemSynthesis::SpokenLine> spoken;
        try {
            spoken = std::make_shared<SystemSynthesis::SpokenLine>(synthesis->speak(text, voice, pitch, rate));
        } catch (...) {
            return made(std::current_exception());
        }
        MediaRead::voiceEncoding().add([text, spoken, pieces, made] {
            try {
                made(std::make_shared<SystemSynthesis::EncodedLine>(SystemSynthesis::encode(text, *spoken, pieces)));
            } catch (...) {
                made(std::current_exception());
            }
        });
    });
}

void AIVoiceoverTools::speakSystemLine(const std::shared_ptr<Import>& run, std::size_t index, const std::filesystem::path& url) {
    using SystemSynthesis = AISpeechSynthesis::SystemSynthesis;
    if (run->ahead.empty() || run->ahead.front()->index != index) {
        for (const auto& dropped : run->ahead) dropped->synthesis->cancel();
        run->ahead.clear();
        run->aheadAsked = index;
    }
    // The lines after this one are spoken and encoded while it is written and read back: one
    // encoding on each core, and one more spoken, waiting for a core.
    const std::size_t depth = linesEncodedAtOnce() + 2;
    while (run->aheadAsked < run->input.lines.size() && run->aheadAsked < index + depth) sayAhead(run, run->aheadAsked++);
    const std::shared_ptr<Import::Ahead> ahead = run->ahead.front();
    auto answered = [this, run, url](Spoken spoken) { lineSpoken(run, url, std::move(spoken)); };
    auto turn = [run, url, ahead, answered]() mutable {
        if (!run->ahead.empty() && run->ahead.front() == ahead) run->ahead.pop_front();
        if (run->finished) return answered(std::exception_ptr());
        if (auto* failure = std::get_if<std::exception_ptr>(&*ahead->made)) return answered(*failure);
        runThen(
            MediaRead::voiceFiles(),
            [encoded = std::get<std::shared_ptr<SystemSynthesis::EncodedLine>>(*ahead->made), url]() -> Spoken {
                try {
                    return SystemSynthesis::write(*encoded, url);
                } catch (...) {
                    return std::current_exception();
                }
            },
            std::move(answered));
    };
    if (ahead->made)
        turn();
    else
        ahead->then = std::move(turn);
}

void AIVoiceoverTools::importNext(const std::shared_ptr<Import>& run) {
    if (run->finished || run->importing) return;
    if (!run->project) return finish(run, AIToolError(kProjectClosed));
    VideoEditProject& project = *run->project;
    const std::size_t index = run->spoken.size();
    if (index == run->input.lines.size()) {
        if (project.documentGeneration() != run->input.generation) return finish(run, AIToolError(kChangedWhileSpoken));
        Plan plan;
        plan.spoken = std::move(run->spoken);
        plan.starts = AIVoiceoverTool::lineStarts(plan.spoken, run->base.value_or(project.clock().time()));
        plan.target = run->input.target;
        plan.choice = run->input.choice;
        plan.language = run->input.language;
        plan.subtitles = run->input.subtitles;
        plan.maxLines = run->input.maxLines;
        plan.generation = run->input.generation;
        return finish(run, std::move(plan));
    }
    if (run->heard.empty()) return;  // the line is still being spoken
    if (run->outputs && stopped(run->context)) return finish(run, AIToolError(kStopped));

    // The voice file read back as a clip; the next line follows.
    const Output output = std::move(run->heard.front());
    run->heard.pop_front();
    run->importing = true;
    project.mediaImports({output.url}, [this, run, index, output](std::vector<MediaFileImport> found) {
        run->importing = false;
        if (run->finished) return;
        if (!run->project) return finish(run, AIToolError(kProjectClosed));
        if (found.empty())
            return finish(run, AIToolError("lines[" + std::to_string(index) + "]: Orvik could not read back the voiceover file " +
                                           output.url.filename().string() + "."));
        run->spoken.push_back({run->input.lines[index], output, found.front().makeClip()});
        speakNext(run);
        importNext(run);
    });
}

void AIVoiceoverTools::speak(const VoiceoverLine& line, const AIVoiceoverInput& input, const std::filesystem::path& url,
                             SpeakDone done) {
    if (const auto* kokoro = std::get_if<AIVoiceChoice::Kokoro>(&input.choice.engine)) {
        KokoroVoiceSpeech::shared().speak(line.text, kokoro->language, kokoro->voice, input.speed, url,
                                          [done](std::optional<Output> output, std::exception_ptr error) {
                                              if (error) return done(error);
                                              done(std::move(*output));
                                          });
        return;
    }
    if (std::holds_alternative<AIVoiceChoice::Pellam>(input.choice.engine)) {
        MainThread::post([done] { done(std::make_exception_ptr(AIToolError("A cloud voiceover must be awaited with get_job."))); });
        return;
    }
    const AISystemVoice voice = std::get<AIVoiceChoice::System>(input.choice.engine).voice;
    const double pitch = input.choice.pitch, rate = AIVoiceChoice::systemRate(input.speed);
    runThen(
        MediaRead::voice(),
        [text = line.text, voice, pitch, rate, url]() -> Spoken {
            try {
                AISpeechSynthesis::SystemSynthesis synthesis;
                return synthesis.run(text, voice, pitch, rate, url);
            } catch (...) {
                return std::current_exception();
            }
        },
        std::move(done));
}

AIToolResult AIVoiceoverTools::apply(const Plan& plan, VideoEditProject& project, const AICallContext& context) {
    if (plan.generation != project.documentGeneration()) throw AIToolError(kChangedBeforeInsert);
    const std::vector<AITimelineEdits::PlannedClip> planned = AIVoiceoverTool::plannedClips(plan);
    const bool linkage = project.linkageEnabled();
    AIVoiceoverSubtitles::Result subtitles;
    std::optional<SubtitleSegmentationConfig> config;
    if (plan.subtitles) config = subtitleConfig(plan, project.state());

    // One mutation: the live gesture closes first, the magnet, linkage and lane colours follow,
    // and a real change is one "Edit Timeline" step.
    project.mutate(
        [&](TimelineState& after) {
            if (plan.maxLines) after.subtitleMaxLines = *plan.maxLines;
            AITimelineEdits::place(planned, false, linkage, after);
            if (!plan.subtitles) return;
            std::vector<AIVoiceoverSubtitles::Piece> pieces;
            for (const AIVoiceoverTool::Spoken& s : plan.spoken) {
                const EditClip* clip = after.clip(s.clip.id);
                const std::optional<ClipLocation> at = after.location(s.clip.id);
                if (!clip || !at) continue;
                const std::int64_t rank = at->track.kind == TrackSlot::Kind::audio ? 1 + at->track.index : 1;
                pieces.push_back({clip->id, clip->timelineStart, s.output.duration, rank, s.output.words});
            }
            subtitles = AIVoiceoverSubtitles::add(pieces, plan.language, *config, after);
        },
        true, false);

    // The answer, read from the timeline as it now is.
    const TimelineState& state = project.state();
    const AIShortIDs table(state);
    JSONValue::Array added;
    std::set<platform::Uuid> ids;
    std::optional<double> earliest;
    for (const AIVoiceoverTool::Spoken& s : plan.spoken) {
        ids.insert(s.clip.id);
        const EditClip* clip = state.clip(s.clip.id);
        const std::optional<ClipLocation> at = state.location(s.clip.id);
        if (!clip || !at) continue;
        earliest = std::min(earliest.value_or(clip->timelineStart), clip->timelineStart);
        added.emplace_back(JSONValue::Object{
            {"id", table.shortID(clip->id)},
            {"track", aiTrackName(at->track)},
            {"start", roundedMillis(clip->timelineStart)},
            {"end", roundedMillis(clip->timelineStart + AIVoiceoverTool::timelineLength(*clip))},
            {"file", workspace_.displayPath(s.output.url, context)},
            {"text", s.line.text},
        });
    }
    JSONValue::Object voice{{"name", voiceName(plan.choice)}, {"quality", qualityName(plan.choice)}};
    if (plan.choice.note) voice["note"] = *plan.choice.note;
    JSONValue::Object answer{{"added", JSONValue(std::move(added))},
                             {"voice", JSONValue(std::move(voice))},
                             {"timeline_duration", roundedMillis(state.duration())}};
    if (plan.subtitles) {
        JSONValue::Object report{{"added", static_cast<std::int64_t>(subtitles.added.size())}};
        if (subtitles.skipped > 0)
            report["skipped"] = std::to_string(subtitles.skipped) +
                                " lines overlap subtitles that were already there and were not added.";
        std::optional<std::string> note = subtitles.note;
        // A cloud line without word times got no cues; the AI learns why and what to do.
        const bool cloud = std::holds_alternative<AIVoiceChoice::Pellam>(plan.choice.engine);
        if (cloud && std::ranges::any_of(plan.spoken, [](const AIVoiceoverTool::Spoken& s) { return s.output.words.empty(); }))
            note = AIVoiceChoice::joinNotes(note, std::string(kCloudWordsMissing));
        if (note) report["note"] = *note;
        answer["subtitles"] = JSONValue(std::move(report));
    }
    session_.revealClips(project, context, std::move(ids), earliest);
    return AIToolResult::ok(JSONValue(std::move(answer)), true);
}

}  // namespace tavlen
