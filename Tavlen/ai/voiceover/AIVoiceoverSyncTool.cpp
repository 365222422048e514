/*
 * Runs one narration sync as a job that ends in a single timeline commit or in none. start() reads
 * the request and copies the timeline, and run() registers the job and answers before the work
 * begins. Then the steps follow one another through callbacks on the main thread: audio is
 * measured and words found paragraph by paragraph, the plan is built, freeze stills are made one
 * by one, and commit() applies the result. Between steps unchanged() compares the project with the
 * copy, and `stopWaiting_` holds the way to stop the service being waited for. Both endings,
 * commit() and fail(), go through finish().
 */
#include "Tavlen/ai/voiceover/AIVoiceoverSyncTool.h"

#include "Tavlen/ai/bridge/AIShortIDs.h"
#include "Tavlen/ai/router/AIToolArguments.h"
#include "Tavlen/ai/subtitles/AISubtitleTools.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/freeze/FreezeFrameRun.h"
#include "Tavlen/media/audio/AudioWindowReader.h"
#include "Tavlen/media/audio/NativeSourceFrameSample.h"
#include "Tavlen/media/ffmpeg/MediaProbeCache.h"
#include "Tavlen/media/ffmpeg/MediaToolchain.h"
#include "Tavlen/media/frames/StillImageConversion.h"
#include "Tavlen/media/read/MediaRead.h"
#include "Tavlen/subtitles/transcription/PocketSphinxEngine.h"
#include "Tavlen/subtitles/transcription/TranscriptSidecarStore.h"
#include "Tavlen/subtitles/transcription/TranscriptionErrors.h"
#include "Tavlen/subtitles/transcription/TranscriptionTask.h"
#include "core/media/FileURL.h"
#include "model/edits/FreezeEdits.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <system_error>
#include <utility>

namespace tavlen {

namespace fs = std::filesystem;
using mcpkit::JSONValue;

namespace {

// A window this close to the known file length counts as playing the whole file.
constexpr double kWholeFileSlack = 0.05;
constexpr double kFileEndSlack = 0.001;
constexpr double kAtZero = 0.000001;
// Reading the audio fills the first three quarters of the reported progress.
constexpr double kReadShare = 0.75;
constexpr const char* kLiveEdit = "Finish the current drag or slider edit before syncing narration.";
constexpr const char* kWindowOutside = "The selected narration window exceeds its actual audio file. Nothing was applied.";
constexpr const char* kNoFreeze =
    "That picture cannot provide a freeze tail (hidden, unavailable, inside a transition, or video engine not ready). "
    "Nothing was applied.";
constexpr const char* kUnreadableFreeze = "Could not read the prepared freeze video. Nothing was applied.";
constexpr const char* kFailureNextStep =
    "Keep the existing new audio. Correct the mapping or alignment problem, get_timeline, then retry sync_voiceover. "
    "No voice generation was requested.";

// Text that does not parse as a file URL is taken as a plain path.
fs::path filePath(const std::string& url) { return FileURL::toPath(url).value_or(fs::path(url)); }

// A clip made from a still has a generated video as its source, so the picture's own name is
// preferred.
std::string fileStem(const EditClip& clip) {
    return fs::path(FileURL::lastComponent(clip.stillImageURL ? *clip.stillImageURL : clip.sourceURL.get())).stem().string();
}

// Runs `work` off the main thread and answers on it; the flag stops work that asks for it, and
// work still queued when it is set never starts. A stopped wait whose work only reads (`read`:
// no child process, no file it leaves behind) answers with the stop at once; other work answers
// only once it has really stopped.
template <class T, class Work>
AIVoiceoverSyncTool::Stop offMain(Work work, AIVoiceoverSyncTool::Reply<T> done, bool read) {
    // Shared by the worker, which reads it, and the stop function, which sets it on another
    // thread, hence atomic.
    auto stopped = std::make_shared<std::atomic<bool>>(false);
    auto answered = std::make_shared<bool>(false);  // main thread only
    // After a stop both the stop's own answer and the late result of the work may arrive. The
    // first one wins and the other is dropped, so `done` runs at most once.
    auto once = [answered, done = std::move(done)](const std::variant<T, std::exception_ptr>& reply) {
        if (std::exchange(*answered, true)) return;
        done(reply);
    };
    runThen(
        MediaRead::analysis(),
        [work = std::move(work), stopped]() -> std::variant<T, std::exception_ptr> {
            if (stopped->load()) return std::make_exception_ptr(std::runtime_error(AIVoiceoverSyncTool::kCancelled));
            try {
                return work(*stopped);
            } catch (...) {
                // An exception cannot cross to the main thread by itself, so it travels as the
                // reply.
                return std::current_exception();
            }
        },
        once);
    return [stopped, once, read] {
        stopped->store(true);
        // Posted instead of called, so the caller of the stop returns before its consequences run.
        // Without `read` only the flag is set, and the work's own reply ends the wait.
        if (read)
            MainThread::post([once] {
                const std::variant<T, std::exception_ptr> stop =
                    std::make_exception_ptr(std::runtime_error(AIVoiceoverSyncTool::kCancelled));
                once(stop);
            });
    };
}

}  // namespace

AIVoiceoverSyncTool::Services AIVoiceoverSyncTool::applicationServices(VideoEditProject& project) {
    QPointer<VideoEditProject> guard(&project);
    Services s;
    s.duration = [](const fs::path& file, Reply<double> done) {
        return offMain<double>([file](const std::atomic<bool>&) { return MediaProbeCache::loadAudioDuration(file); },
                               std::move(done), true);
    };
    // The words of the whole file through the one speech transcription of the application.
    s.words = [](const fs::path& file, const std::string& language, double length,
                 Reply<std::vector<TimedWord>> done) -> Stop {
        SubtitleAudibleClips::SoundClip sound;
        sound.clipID = platform::Uuid::random();
        sound.name = file.stem().string();
        sound.url = file;
        // The harvest is keyed by this fingerprint, so the reply uses it to find the words of this
        // file.
        sound.fingerprint = TranscriptSidecarStore::fingerprint(file, std::nullopt, std::nullopt);
        sound.knownAssetDuration = length;
        // Window and file length are the same, so the whole file is transcribed and the words come
        // back in file seconds.
        sound.sourceDuration = length;
        const std::string fingerprint = sound.fingerprint;
        // The transcription task is shared, and its cancel() names no request. The flag keeps a
        // late stop from ending a transcription that someone else has started since.
        auto running = std::make_shared<bool>(true);
        TranscriptionTask::shared().transcribe(
            {sound}, language,
            [done, fingerprint, running](std::optional<TranscriptHarvester::Harvest> harvest, std::exception_ptr failure) {
                *running = false;
                if (!harvest) {
                    const std::string message = unknownLanguageMessage(
                        failure, TranscriptionErrors::message(failure, "The transcription failed."), "sync_voiceover");
                    return done(std::make_exception_ptr(AIToolError(message)));
                }
                const auto entry = harvest->entries.find(fingerprint);
                // A harvest without this file means that no words were heard. It is passed on as
                // an empty list, and the cue alignment decides what that means.
                done(entry == harvest->entries.end() ? std::vector<TimedWord>{} : entry->second.words);
            });
        return [running] {
            if (*running) TranscriptionTask::shared().cancel();
        };
    };
    // The cues' words found in the narration window by a grammar of exactly those words.
    s.scriptWords = [](const fs::path& file, const std::string& language, double start, double length,
                       const std::vector<std::string>& script, Reply<std::optional<std::vector<TimedWord>>> done) {
        std::string text;
        for (const std::string& line : script) text += (text.empty() ? "" : "\n") + line;
        return offMain<std::optional<std::vector<TimedWord>>>(
            [file, language, start, length, text](const std::atomic<bool>& stopped) -> std::optional<std::vector<TimedWord>> {
                PocketSphinxEngine& engine = PocketSphinxEngine::system();
                // A language without a model is the transcription's to refuse, in its words.
                const std::optional<std::string> locale = engine.supportedLocale(language);
                // An empty optional is not a failure: it tells measured() to fall back to the full
                // transcription, whereas an exception ends the job.
                if (!locale) return std::nullopt;
                const fs::path folder = AudioWindowReader::makeTemporaryFolder();
                // Removes the extracted audio on every way out of the work, including a stop or an
                // exception.
                struct Cleanup {
                    fs::path folder;
                    ~Cleanup() {
                        std::error_code ignored;
                        fs::remove_all(folder, ignored);
                    }
                } cleanup{folder};
                const fs::path window =
                    AudioWindowReader::read(file, start, start + length, folder, [&stopped] { return stopped.load(); });
                const auto aligned = engine.align(window.string(), *locale, text, stopped);
                if (!aligned) return std::nullopt;
                std::vector<TimedWord> words;
                // Words after the first get a leading space because the alignment joins texts
                // without separators. Times are shifted into file seconds, as the transcription
                // reports them: with a window starting at 3, a word at 0.5 becomes 3.5. The clamp
                // keeps it inside the window.
                for (const PocketSphinxEngine::AlignedWord& w : *aligned)
                    words.push_back({(words.empty() ? "" : " ") + w.text, start + std::clamp(w.start, 0.0, length),
                                     start + std::clamp(w.end, 0.0, length), std::nullopt});
                return words;
            },
            // The alignment only reads: its window goes with its own temporary folder, and a
            // decoder busy with a long window answers a stop at once rather than seconds later.
            std::move(done), true);
    };
    s.frame = [](const fs::path& file, double time, double tolerance, Reply<QImage> done) {
        return offMain<QImage>(
            [file, time, tolerance](const std::atomic<bool>&) { return NativeSourceFrameSample::grab(file, time, tolerance).image; },
            std::move(done), true);
    };
    s.stillClip = [](const fs::path& image, bool native, Reply<fs::path> done) -> Stop {
        const std::optional<FFmpegRuntime>& runtime = MediaToolchain::shared().runtime();
        if (!runtime) {
            // Answering at once would run the next step before the caller has stored the returned
            // stop, which would then overwrite the newer one. Posting keeps that order.
            MainThread::post([done] { done(std::make_exception_ptr(AIToolError(kNoFreeze))); });
            return {};
        }
        const fs::path ffmpeg = runtime->url;
        // Passed as work that does not only read, since it runs ffmpeg and leaves a clip file. A
        // stop therefore waits until the conversion has ended.
        return offMain<fs::path>(
            [image, native, ffmpeg](const std::atomic<bool>& stopped) {
                return StillImageClipFactory::clip(image, ffmpeg, native, [&stopped] { return stopped.load(); });
            },
            std::move(done), false);
    };
    s.probe = [guard](const fs::path& file, std::function<void(std::optional<MediaInfo>)> done) -> Stop {
        // The services can outlive the project, so the guarded pointer is tested at the time of
        // the call.
        if (!guard) {
            MainThread::post([done] { done(std::nullopt); });
            return {};
        }
        // The probe cache's read cannot be called back, but the wait for it can: a stop answers
        // at once, and the cache keeps what its read learns for the next caller.
        auto answered = std::make_shared<bool>(false);
        auto once = [answered, done = std::move(done)](const std::optional<MediaInfo>& info) {
            if (!std::exchange(*answered, true)) done(info);
        };
        guard->mediaProbes().info(file, once);
        return [once] {
            MainThread::post([once] {
                const std::optional<MediaInfo> none;
                once(none);
            });
        };
    };
    return s;
}

std::shared_ptr<AIVoiceoverSyncTool> AIVoiceoverSyncTool::start(const AIToolArguments& arguments, VideoEditProject& project,
                                                                Services services) {
    // A drag or slider in progress keeps changing the state, so a copy taken now would be outdated
    // at the next check.
    if (project.isInLiveEdit()) throw AIToolError(kLiveEdit);
    std::shared_ptr<AIVoiceoverSyncTool> tool(new AIVoiceoverSyncTool());
    tool->input_ = AIVoiceoverSyncInput::read(arguments, project.state());
    // The copy and the generation are what unchanged() compares against, and the whole plan is
    // computed from this copy.
    tool->before_ = project.state();
    tool->generation_ = project.documentGeneration();
    tool->project_ = &project;
    tool->services_ = std::move(services);
    return tool;
}

AIToolResult AIVoiceoverSyncTool::run(AIJobs& jobs, const AICallContext& context, Committed committed) {
    committed_ = std::move(committed);
    // The job's callbacks hold the tool weakly, so a job kept for its result does not keep the
    // tool and its timeline copy alive.
    std::weak_ptr<AIVoiceoverSyncTool> weak = weak_from_this();
    auto job = jobs.registerJob(AIJobs::Kind::voiceover, context, [weak] {
        if (auto tool = weak.lock()) tool->cancel();
    });
    job->progress = [weak]() -> std::optional<double> {
        auto tool = weak.lock();
        return tool ? std::optional(tool->progress_) : std::nullopt;
    };
    job->liveDetail = [weak] {
        auto tool = weak.lock();
        return JSONValue::Object{{"operation", "sync_voiceover"}, {"phase", tool ? tool->phase_ : std::string("commit")}};
    };
    job_ = job;
    // The tool owns itself while it works. Without this it would vanish as soon as the caller let
    // go, and the weak callbacks would silently do nothing. finish() gives the ownership up.
    self_ = shared_from_this();
    // The work starts after this call has answered.
    MainThread::post([weak] {
        if (auto tool = weak.lock()) tool->perform();
    });
    return AIToolResult::ok(JSONValue(JSONValue::Object{
        {"status", "started"},
        {"job_id", job->id},
        {"next_step", "Wait with get_job. Local audio alignment completes before one atomic timeline edit. Keep new audio "
                      "on failure; no generation is requested."}}));
}

void AIVoiceoverSyncTool::cancel() {
    if (ended_ || cancelled_) return;
    cancelled_ = true;
    // A service under way is stopped and its answer ends the job: until the transcription or the
    // still has really stopped the job still runs, so a retry never meets its leftover work.
    if (Stop stop = std::exchange(stopWaiting_, {})) return stop();
    // Nothing is being waited for, as before the first step has run, so no answer would come to
    // end the job.
    fail({kCancelled, true});
}

// On false the job has already been ended here, so callers simply return.
bool AIVoiceoverSyncTool::unchanged() {
    if (ended_) return false;
    if (cancelled_) {
        fail({kCancelled, true});
        return false;
    }
    // The user may edit while audio is read or stills are made. Committing a plan built from the
    // old copy would then wipe out those edits, so a difference in document, state or live editing
    // ends the job.
    if (!project_ || project_->documentGeneration() != generation_ || !(project_->state() == before_) ||
        project_->isInLiveEdit()) {
        fail({kChanged});
        return false;
    }
    return true;
}

// Wraps a step so that it runs only if the tool still exists, has not ended, was not cancelled and
// got a value. Services can therefore answer late without each step testing for it.
template <class T, class Next>
AIVoiceoverSyncTool::Reply<T> AIVoiceoverSyncTool::await(Next next) {
    std::weak_ptr<AIVoiceoverSyncTool> weak = weak_from_this();
    return [weak, next = std::move(next)](std::variant<T, std::exception_ptr> reply) mutable {
        auto tool = weak.lock();
        if (!tool || tool->ended_) return;
        // Cleared before `next` runs, because that step may store the stop of a new service here.
        tool->stopWaiting_ = {};
        // Tested before the reply is opened, so a cancelled job reports the cancellation even if
        // the service delivered a result or another error.
        if (tool->cancelled_) return tool->fail({kCancelled, true});
        if (auto* failure = std::get_if<std::exception_ptr>(&reply)) return tool->fail({failureMessage(*failure, "The sync failed.")});
        next(*tool, std::move(std::get<T>(reply)));
    };
}

void AIVoiceoverSyncTool::perform() { readParagraph(0); }

void AIVoiceoverSyncTool::readParagraph(std::size_t index) {
    // Paragraphs are read strictly one after another, each started by the end of the one before,
    // so only one stop has to be remembered.
    if (index == input_.paragraphs.size()) return plan();
    if (!unchanged()) return;
    phase_ = "reading_audio";
    const EditClip* voice = before_.clip(input_.paragraphs[index].voice);
    if (!voice) return fail({kChanged});
    stopWaiting_ = services_.duration(filePath(voice->sourceURL), await<double>([index](AIVoiceoverSyncTool& tool, double length) {
        tool.measured(index, length);
    }));
}

void AIVoiceoverSyncTool::measured(std::size_t index, double assetDuration) {
    const AIVoiceoverSyncInput::Paragraph& paragraph = input_.paragraphs[index];
    const EditClip& voice = *before_.clip(paragraph.voice);
    const double windowStart = voice.sourceStart;
    double windowLength = voice.sourceDuration;
    // A clip that plays its whole file is measured against the file's real length.
    const double known = AIVoiceoverSyncPlan::knownLength(voice);
    // The clip's stored length can be slightly off. With a window of 9.97, a known length of 10
    // and a measured 10.02, the window becomes 10.02; a clip trimmed to 6 of those 10 s keeps its
    // 6.
    if (std::fabs(windowStart) < kAtZero && std::fabs(windowLength - known) < kWholeFileSlack) windowLength = assetDuration;
    // The window must lie inside the file as measured, not as the clip remembers it. A clip from 3
    // to 8 in a file of 7.5 s is refused before any words are looked for.
    if (!std::isfinite(windowLength) || windowLength <= 0 || windowStart < 0 ||
        windowStart + windowLength > assetDuration + kFileEndSlack)
        return fail({kWindowOutside});

    // The common end of all three ways to get words. They arrive in file seconds and leave counted
    // from the window's start, which is what cueTimings() expects.
    auto store = [index, windowStart, windowLength, assetDuration](AIVoiceoverSyncTool& tool, std::vector<TimedWord> heard) {
        std::vector<TimedWord> words;
        for (TimedWord w : heard) {
            // Words touching the window are kept and cut to its edges: for a window from 3 to 8, a
            // word from 2.8 to 3.2 becomes 0 to 0.2.
            if (!(w.end > windowStart && w.start < windowStart + windowLength)) continue;
            w.start = std::max(w.start - windowStart, 0.0);
            w.end = std::min(w.end - windowStart, windowLength);
            words.push_back(std::move(w));
        }
        const platform::Uuid id = tool.input_.paragraphs[index].voice;
        // Stored under the voice clip's id, where the plan looks it up. plan() runs only after
        // each paragraph has its entry.
        tool.audio_[id] = AIVoiceoverSyncPlan::Audio{windowLength, assetDuration, std::move(words)};
        // After the second of four paragraphs this gives 2 / 4 * 0.75 = 0.375.
        tool.progress_ = static_cast<double>(index + 1) / static_cast<double>(tool.input_.paragraphs.size()) * kReadShare;
        tool.readParagraph(index + 1);
    };
    // Words are heard only where cues must follow them, so no speech model is needed otherwise.
    if (paragraph.subtitles.empty()) return store(*this, {});
    phase_ = "subtitle_alignment";
    const fs::path file = filePath(voice.sourceURL);
    auto transcribe = [file, assetDuration, store](AIVoiceoverSyncTool& tool) {
        tool.stopWaiting_ = tool.services_.words(file, tool.input_.language, assetDuration,
                                                 tool.await<std::vector<TimedWord>>(store));
    };
    // The cues say what the narration speaks: their words are looked for in it. Only where the
    // recogniser does not know them does it have to guess the words from the sound.
    const std::vector<std::string> script = AIVoiceoverSyncPlan::scriptOf(before_, paragraph.subtitles);
    // If only translation cues are mapped there is no spoken text to look for, so the words have
    // to come from the transcription.
    if (script.empty() || !services_.scriptWords) return transcribe(*this);
    stopWaiting_ = services_.scriptWords(
        file, input_.language, windowStart, windowLength, script,
        await<std::optional<std::vector<TimedWord>>>(
            [store, transcribe](AIVoiceoverSyncTool& tool, std::optional<std::vector<TimedWord>> found) {
                if (found) return store(tool, std::move(*found));
                // The search for the script's words can take a while, so the timeline is compared
                // again before the longer transcription starts.
                if (!tool.unchanged()) return;
                transcribe(tool);
            }));
}

void AIVoiceoverSyncTool::plan() {
    if (!unchanged()) return;
    phase_ = "validation";
    try {
        plan_.emplace(input_, before_, audio_);
        // Overlaps that exist without the stills are refused here, before any frame is read or
        // file written.
        plan_->validate();
    } catch (const AIToolFailure& error) {
        return fail({error.message()});
    }
    nextFreeze(0);
}

void AIVoiceoverSyncTool::nextFreeze(std::size_t index) {
    if (index == plan_->freezes.size()) {
        phase_ = "validation";
        try {
            // Checked again because the inserted tails take up room that was still free at the
            // first check.
            plan_->validate();
        } catch (const AIToolFailure& error) {
            return fail({error.message()});
        }
        // The last comparison with the project. commit() follows directly, without waiting for a
        // service, so no user edit can come between.
        if (!unchanged()) return;
        return commit();
    }
    phase_ = "freeze_preparation";
    if (!unchanged()) return;
    const AIVoiceoverSyncPlan::Freeze& entry = plan_->freezes[index];
    // The frame is described in old timeline time, so the picture is looked up in the old copy and
    // not in the plan's moved one.
    const EditClip* picture = before_.clip(entry.id);
    if (!picture || project_->isFreezing() || !FreezeEdits::canFreeze(before_, *picture, entry.at) ||
        !MediaToolchain::shared().runtime())
        return fail({kNoFreeze});
    // From timeline to source time: for a clip at 10 with its window starting at 2 and speed 2,
    // the moment 13.98 is source second 2 + 3.98 * 2 = 9.96.
    const double sourceTime = picture->sourceStart + (entry.at - picture->timelineStart) * picture->speed;
    // Half a timeline frame expressed in source seconds: at 25 fps and speed 2 it is 0.04. The
    // floor keeps the tolerance above zero for a speed near zero.
    const double tolerance = std::max(std::fabs(picture->speed), 0.0001) * (0.5 / before_.frameRate.fps());
    stopWaiting_ = services_.frame(filePath(picture->sourceURL), sourceTime, tolerance,
                                   await<QImage>([index, at = entry.at](AIVoiceoverSyncTool& tool, QImage image) {
                                       tool.freezeFrame(index, image, at);
                                   }));
}

void AIVoiceoverSyncTool::freezeFrame(std::size_t index, const QImage& image, double at) {
    if (!unchanged()) return;
    const EditClip& picture = *before_.clip(plan_->freezes[index].id);
    fs::path png;
    try {
        png = FreezeRequest::saveStill(image, fileStem(picture), at, FreezeRequest::stillFolder(project_->documentURL()));
    } catch (const std::exception& error) {
        return fail({error.what()});
    }
    // Noted as soon as the file exists, so finish() can delete it if a later step fails or the job
    // is cancelled.
    createdImages_.push_back(png);
    // One side over the limit is enough: a frame of 1920 by 1080 stays under both, one of 3840 by
    // 2160 does not.
    const bool native = image.width() > 1921 || image.height() > 1081;
    stopWaiting_ = services_.stillClip(png, native, await<fs::path>([index, png](AIVoiceoverSyncTool& tool, fs::path clip) {
        tool.freezeClip(index, png, clip);
    }));
}

void AIVoiceoverSyncTool::freezeClip(std::size_t index, const fs::path& png, const fs::path& clipFile) {
    std::weak_ptr<AIVoiceoverSyncTool> weak = weak_from_this();
    // The probe answers with an optional and not with a value or an error, so the checks that
    // await() makes are repeated here, with a missing result as the failure.
    stopWaiting_ = services_.probe(clipFile, [weak, index, png, clipFile](std::optional<MediaInfo> info) {
        auto tool = weak.lock();
        if (!tool || tool->ended_) return;
        tool->stopWaiting_ = {};
        if (tool->cancelled_) return tool->fail({kCancelled, true});
        if (!info) return tool->fail({kUnreadableFreeze});
        if (!tool->unchanged()) return;
        const AIVoiceoverSyncPlan::Freeze entry = tool->plan_->freezes[index];
        const EditClip& picture = *tool->before_.clip(entry.id);
        const double sourceTime = picture.sourceStart + (entry.at - picture.timelineStart) * picture.speed;
        EditClip still;
        still.sourceURL = FileURL::fromPath(clipFile);
        still.sourceDuration = entry.duration;
        // A time on the old timeline; insertFreeze() replaces it with the tail's new start.
        still.timelineStart = entry.at;
        still.isMuted = true;
        // The picture's fades and preset animations are copied whole. insertFreeze() then drops
        // the fade-in and entrance from the still, and the fade-out and exit from the picture.
        still.videoFadeInDuration = picture.videoFadeInDuration;
        still.videoFadeOutDuration = picture.videoFadeOutDuration;
        still.rotationDegrees = picture.rotationDegrees;
        still.opacity = picture.opacity;
        still.placement = picture.placement;
        // A still has no keyframes of its own, so it takes the values that held at the frozen
        // moment. With the picture's base values the image would jump where the tail begins.
        if (picture.hasKeyframes()) {
            const PixelSize canvas = tool->before_.canvasSize();
            // The keyed placement is looked up by timeline time; rotation and opacity by source time.
            still.placement = picture.placementAt(entry.at, canvas.width, canvas.height);
            still.rotationDegrees = picture.animation->rotation.value(sourceTime).value_or(picture.rotationDegrees);
            still.opacity = std::clamp(picture.animation->opacity.value(sourceTime).value_or(picture.opacity), 0.0, 1.0);
        }
        still.flippedHorizontally = picture.flippedHorizontally;
        still.flippedVertically = picture.flippedVertically;
        still.crop = picture.crop;
        still.presetAnimation = picture.presetAnimation;
        still.info = *info;
        // The clip plays the converted video, while the saved image stays attached as the picture
        // it was made from.
        still.stillImageURL = FileURL::fromPath(png);
        try {
            tool->plan_->insertFreeze(std::move(still), entry);
        } catch (const AIToolFailure& error) {
            return tool->fail({error.message()});
        }
        // The next still starts only when this one is in the plan, so the last one leads to the
        // final check and the commit.
        tool->nextFreeze(index + 1);
    });
}

void AIVoiceoverSyncTool::commit() {
    try {
        plan_->validate();
    } catch (const AIToolFailure& error) {
        return fail({error.message()});
    }
    phase_ = "commit";
    VideoEditProject& project = *project_;
    // Compared before the commit, since a plan that changes nothing still ends as done, but
    // reports `applied` as false.
    const bool changes = !(plan_->edit.next == plan_->edit.before);
    try {
        AIBatchEdit::commit(plan_->edit, project, true, true);
    } catch (const AIToolFailure& error) {
        return fail({error.message()});
    }
    // Set only after the commit has returned. If it throws, `applied_` stays false and finish()
    // removes the stills.
    applied_ = changes;
    const TimelineState& after = project.state();
    // Short ids are built from the committed timeline, so the answer names the clips as they are
    // now.
    const AIShortIDs ids(after);
    JSONValue::Array paragraphs;
    for (std::size_t i = 0; i < plan_->spans.size(); ++i) {
        const AIVoiceoverSyncPlan::Span& span = plan_->spans[i];
        paragraphs.emplace_back(JSONValue::Object{{"index", static_cast<std::int64_t>(i)},
                                                  {"voiceover_id", ids.shortID(span.paragraph.voice)},
                                                  {"from", span.paragraph.from},
                                                  {"to", span.paragraph.to},
                                                  {"start", span.start},
                                                  {"end", span.end}});
    }
    AIToolResult result = AIToolResult::ok(
        JSONValue(JSONValue::Object{
            {"operation", "sync_voiceover"},
            {"applied", applied_},
            {"paragraphs", JSONValue(std::move(paragraphs))},
            {"timeline_duration", after.duration()},
            {"linkage_reapplied", false},
            {"note", "Only explicitly mapped items were synchronized. Other items and global Linkage/Magnet settings were "
                     "kept. All subtitle text and styles were preserved."}}),
        applied_);
    if (applied_ && committed_) result = committed_(std::move(result));
    // Marks the end before the job is told, so that a cancel or a late answer from here on does
    // nothing.
    ended_ = true;
    // The job is held weakly and may be gone or already closed, in which case only the tool's own
    // ending is left to do.
    if (auto job = job_.lock(); job && job->status == AIJobs::Status::running)
        job->end(AIJobs::Status::done, std::nullopt, result.payload);
    finish();
}

void AIVoiceoverSyncTool::fail(Failure failure) {
    // The first ending counts. A second failure, or one after a commit, changes neither the job
    // nor the files.
    if (ended_) return;
    ended_ = true;
    if (auto job = job_.lock(); job && job->status == AIJobs::Status::running)
        job->end(failure.cancelled ? AIJobs::Status::cancelled : AIJobs::Status::failed, failure.message,
                 JSONValue(JSONValue::Object{{"operation", "sync_voiceover"},
                                             {"applied", false},
                                             {"failure_stage", phase_},
                                             {"next_step", kFailureNextStep}}));
    // `phase_` is left at the step that failed, which is how the payload above can name the stage.
    finish();
}

void AIVoiceoverSyncTool::finish() {
    // The stills of a job that applied nothing go; a deletion that fails is let be.
    if (!applied_)
        for (const fs::path& image : createdImages_) {
            std::error_code ignored;
            fs::remove(image, ignored);
        }
    // Dropping `self_` here could destroy the tool while its own methods are still running. Moving
    // it into a posted task keeps it alive until the current call has returned.
    MainThread::post([keep = std::move(self_)] {});
}

}  // namespace tavlen
