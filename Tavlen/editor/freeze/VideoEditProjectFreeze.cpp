// The freeze frame of a project: the frame of a video clip at a time is read from its source,
// written as a PNG next to the project, turned into a short video by ffmpeg and inserted as a
// still clip at that time in one undoable edit. File work runs on the project's freeze worker;
// every step comes back to the main thread, which drops the run once another document was
// loaded and refuses the edit when the clip changed meanwhile.
#include "Tavlen/editor/controller/VideoEditProject.h"

#include "Tavlen/editor/controller/TaskRunner.h"
#include "model/edits/FreezeEdits.h"
#include "Tavlen/editor/freeze/FreezeFrameProvenance.h"
#include "Tavlen/editor/freeze/FreezeFrameRun.h"
#include "model/project/Localized.h"
#include "model/project/StillImageClipFactory.h"
#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/media/ffmpeg/MediaProbeCache.h"
#include "Tavlen/media/read/MediaRead.h"
#include "Tavlen/media/frames/SourceFrameReader.h"
#include "Tavlen/media/frames/StillImageConversion.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "core/media/FileURL.h"

#include <QPointer>

#include <cmath>

namespace fs = std::filesystem;

namespace tavlen {

namespace SFR = SourceFrameReader;

namespace {
// Used when another document was loaded or the clip is gone at the start. It goes out through
// failed alone, so the new document shows no notice about the old one.
constexpr const char* kProjectChanged = "The project changed while the freeze frame was being prepared.";
constexpr const char* kClipChanged = "The clip changed while the freeze frame was being prepared. Try again.";

// Makes the outcome only; failFreeze also shows the message as a notice.
FreezeOutcome failed(std::string message) { return {FreezeOutcome::Failed{std::move(message)}}; }

// The clip's file name without its extension: the still's, when the clip shows one.
std::string clipFileStem(const EditClip& clip) {
    return fs::path(FileURL::lastComponent(clip.stillImageURL ? *clip.stillImageURL : clip.sourceURL.get())).stem().string();
}

// Removing a file that is already gone does no harm here. Steps remove the still themselves and
// the destructor does it once more, so both may run for one file.
void removeQuietly(const fs::path& file) {
    std::error_code ec;
    if (!file.empty()) fs::remove(file, ec);
}
}  // namespace

// One run from its start to its outcome; the steps are its members so that they may read
// the project's private parts.
struct FreezeRun {
    // The clip as it was when the freeze was asked for. Later steps compare the live clip with it
    // and do not update it.
    FreezeRequest request;
    fs::path ffmpeg;
    double duration = FreezeEdits::kPlayheadStillLength;
    VideoEditProject::FreezePerform perform;
    std::function<void(FreezeOutcome)> done;
    // Shared, because the conversion on the worker reads it while the project's task list can set
    // it, and either may outlive the other.
    VideoEditProject::CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);

    // Filled as the steps go.
    double sourceTime = 0, tolerance = 0;
    std::string stem;
    fs::path stillFolder;
    // before is read ahead of the frame and after once the video is probed, so a source file
    // replaced during the run shows as a difference.
    std::optional<SFR::FileIdentity> before, after, stillIdentity;
    std::optional<NativeSourceFrameSample> sample;
    // Empty until its step succeeds; afterConversion tells a failed save from a failed conversion
    // by which of the two is empty.
    fs::path png, video;
    std::string saveError, convertError;
    std::optional<MediaInfo> info;
    // Set once the still clip is in the timeline. Until then the PNG belongs to the run and goes
    // with it.
    bool landed = false;

    // A run dropped with its project (closed meanwhile) leaves no still behind either.
    ~FreezeRun() {
        // Runs when the last Job reference is dropped, which covers runs that never reach finish.
        if (!landed) removeQuietly(png);
    }

    using Job = std::shared_ptr<FreezeRun>;

    // The steps follow each other in this order, each on the main thread. A step either starts the
    // next one or calls finish, so done is called at most once.
    static void start(VideoEditProject& p, const Job& job);
    static void afterRead(VideoEditProject& p, const Job& job);
    static void afterConversion(VideoEditProject& p, const Job& job);
    static void afterProbe(VideoEditProject& p, const Job& job);
    static void afterIdentities(VideoEditProject& p, const Job& job);
    static void finish(VideoEditProject& p, const Job& job, FreezeOutcome outcome);

    // Runs `work` on the project's freeze worker, then `next` on the main thread while the
    // project lives.
    static void offMain(VideoEditProject& p, const Job& job, std::function<void()> work,
                        void (*next)(VideoEditProject&, const Job&)) {
        // The runner is made on first use and then kept by the project for later freezes.
        if (!p.freezeWork_) p.freezeWork_ = makeSerialTaskRunner("Tavlen.FreezeFrame");
        VideoEditProject* project = &p;
        // work should touch the job only and leave the project to next. Worker and main thread
        // take turns on the job's fields, so these need no lock. A throw from work would skip the
        // post, and next with it.
        p.freezeWork_->run([project, job, work = std::move(work), next] {
            work();
            MainThread::post(project, [project, job, next] { next(*project, job); });
        });
    }
    // The generation was captured with the request, so a difference means that the clip ID may now
    // be looked up in another document.
    bool generationChanged(const VideoEditProject& p) const { return p.documentGeneration() != request.generation; }
    // A failure after the clip was found: the notice, unless another document came meanwhile.
    FreezeOutcome fail(VideoEditProject& p, const std::string& message) const {
        return generationChanged(p) ? failed(kProjectChanged) : p.failFreeze(message);
    }
};

void FreezeRun::start(VideoEditProject& p, const Job& job) {
    // Paired with endImport in finish; a path that ended without finish would leave the import
    // count raised.
    p.setImportingCount(p.importingCount_ + 1);
    const EditClip* clip = p.state().clip(job->request.clipID);
    if (!clip) return finish(p, job, failed(kProjectChanged));
    // The cut moves from the timeline into the source. With source start 10, speed 2, timeline
    // start 4 and a cut at 5.5, the source time is 10 + 2 × 1.5 = 13 seconds.
    const FreezeRequest& r = job->request;
    // Source seconds, and half a project frame as the source sees it.
    job->sourceTime = clip->sourceStart + clip->speed * (r.cutTime - clip->timelineStart);
    // At 25 frames per second and speed 2 this gives 0.02 × 2 = 0.04 source seconds. The absolute
    // value serves negative speeds, and the floor keeps the tolerance above zero at speed 0.
    job->tolerance = (0.5 / p.state().frameRate.fps()) * std::max(std::fabs(clip->speed), 0.0001);
    // Stem, folder and source path are worked out here, on the main thread, so that the worker
    // does not have to read the project.
    job->stem = clipFileStem(*clip);
    job->stillFolder = FreezeRequest::stillFolder(p.documentURL());
    const std::optional<fs::path> source = FileURL::toPath(r.sourceURL);
    offMain(
        p, job,
        [job, source] {
            // Without a path the sample stays empty, and afterRead reports that like a failed
            // read.
            if (!source) return;
            // get blocks the freeze worker and not the main thread, and finishes the identity
            // before the frame is read.
            job->before = run(MediaRead::analysis(), [source] { return SFR::fileIdentity(*source); }).get();
            try {
                job->sample = NativeSourceFrameSample::grab(*source, job->sourceTime, job->tolerance);
            } catch (const std::exception&) {
                // The reason is dropped; an empty sample is the only sign of failure that
                // afterRead looks at.
                job->sample.reset();
            }
        },
        &FreezeRun::afterRead);
}

void FreezeRun::afterRead(VideoEditProject& p, const Job& job) {
    if (!job->sample)
        return finish(p, job, job->fail(p, localizedFormat("Could not read the frame at the playhead from %@.", job->stem)));
    // Checked before the next job so that no PNG is written for a document that is no longer open.
    if (job->generationChanged(p)) return finish(p, job, failed(kProjectChanged));
    // One side over its limit is enough: 1920 × 1080 gives false, 3840 × 2160 gives true, and so
    // does an upright 1080 × 1920, because its height is over 1081.
    const bool native = job->sample->image.width() > 1921 || job->sample->image.height() > 1081;
    offMain(
        p, job,
        [job, native] {
            try {
                // png is assigned only when saveStill returns, so after a throw it is still empty.
                job->png = FreezeRequest::saveStill(job->sample->image, job->stem, job->request.cutTime, job->stillFolder);
            } catch (const FreezeFrameError& e) {
                job->saveError = e.what();
                return;
            }
            try {
                // The callable gets its own reference to the flag, so it stays valid for as long
                // as the conversion holds it.
                const VideoEditProject::CancelFlag cancel = job->cancel;
                job->video = StillImageClipFactory::clip(job->png, job->ffmpeg, native, [cancel] { return cancel->load(); });
            } catch (const std::exception& e) {
                job->convertError = e.what();
                job->video.clear();
            }
        },
        &FreezeRun::afterConversion);
}

void FreezeRun::afterConversion(VideoEditProject& p, const Job& job) {
    // The save is checked first, because after a failed save the conversion never ran and
    // convertError is empty.
    if (job->png.empty()) return finish(p, job, job->fail(p, job->saveError));
    if (job->video.empty()) {
        // The still is removed before finish calls done, so the caller does not hear of a failure
        // while the file is still there.
        removeQuietly(job->png);
        return finish(p, job, job->fail(p, job->convertError));
    }
    if (job->generationChanged(p)) {
        removeQuietly(job->png);
        return finish(p, job, failed(kProjectChanged));
    }
    // The probe may answer after the project is gone. The pointer is then null, the callback
    // returns, and the still goes when the last reference to the job does.
    QPointer<VideoEditProject> self(&p);
    p.mediaProbes().info(job->video, [self, job](std::optional<MediaInfo> info) {
        if (!self) return;
        job->info = std::move(info);
        afterProbe(*self, job);
    });
}

void FreezeRun::afterProbe(VideoEditProject& p, const Job& job) {
    if (!job->info) {
        removeQuietly(job->png);
        return finish(p, job,
                      job->fail(p, localizedFormat("Could not read video information from %@.",
                                                   job->video.filename().string())));
    }
    const std::optional<fs::path> source = FileURL::toPath(job->request.sourceURL);
    offMain(
        p, job,
        [job, source] {
            // Both identities are read in one task. A source without a path gives none, which make
            // records as not unchanged.
            auto identities = run(MediaRead::analysis(), [job, source] {
                return std::make_pair(source ? SFR::fileIdentity(*source) : std::nullopt, SFR::fileIdentity(job->png));
            });
            std::tie(job->after, job->stillIdentity) = identities.get();
        },
        &FreezeRun::afterIdentities);
}

void FreezeRun::afterIdentities(VideoEditProject& p, const Job& job) {
    const FreezeRequest& r = job->request;
    // The window comes from the request, not from the live clip, so the record tells what was
    // asked for. The sample can be read without a check because afterRead ends runs that have
    // none.
    const FreezeFrameProvenance record = FreezeFrameProvenance::make(
        r.clipID, FileURL::toPath(r.sourceURL).value_or(fs::path(r.sourceURL)), r.sourceStart, r.sourceDuration,
        *job->sample, job->before, job->after, job->png, job->stillIdentity);
    if (job->generationChanged(p)) {
        removeQuietly(job->png);
        return finish(p, job, failed(kProjectChanged));
    }
    // From here to the edit nothing waits, so these checks hold for the edit.
    const EditClip* clip = p.state().clip(r.clipID);
    const std::optional<ClipLocation> where = clip ? p.state().location(r.clipID) : std::nullopt;
    // matches leaves out the track and the cut time, so the track is compared here and canFreeze
    // tests the time against the present timeline. The null tests come first because the later
    // ones read through clip and where.
    if (!clip || !r.matches(*clip) || !where || !(where->track == r.track) || !p.canFreeze(*clip, r.cutTime)) {
        removeQuietly(job->png);
        return finish(p, job, p.failFreeze(p.text(kClipChanged)));
    }
    const FreezeEdits::StillSource still{FileURL::fromPath(job->video), FileURL::fromPath(job->png), *job->info};
    const EditClip frozenStill = FreezeEdits::stillClip(*clip, r.cutTime, job->duration, still, p.renderSize());
    const platform::Uuid stillID = frozenStill.id;
    // Copied so that the edit below holds its own values and does not reach into the job.
    const platform::Uuid clipID = r.clipID;
    const double cutTime = r.cutTime;
    auto edit = [&p, frozenStill, clipID, cutTime] {
        p.mutate([&](TimelineState& s) { FreezeEdits::insertFreeze(s, frozenStill, clipID, cutTime); }, true, false);
    };
    // perform has to run the edit before it returns. The check below looks for the still at once
    // and takes a postponed edit for a failed one.
    if (job->perform) job->perform(edit);
    else edit();
    // Looks for the new clip by its ID, because the edit gives no result that would tell whether
    // the still went in.
    if (!p.state().clip(stillID)) {
        removeQuietly(job->png);
        return finish(p, job, p.failFreeze(p.text(kClipChanged)));
    }
    // Has to come before the job is let go, or the destructor would delete the PNG that the new
    // clip refers to.
    job->landed = true;
    p.selectClips({stillID});
    const double drift = std::fabs(job->sample->actualTime.seconds() - job->sample->requestedTime.seconds());
    // Measured from the drift, not from the reader's fallback flag. With a tolerance of 0.02
    // seconds, a frame 0.01 off counts as exact and one 0.03 off as the nearest.
    const bool nearest = drift > job->tolerance;
    if (nearest) p.setNotice(p.text("This clip has no frame exactly at the playhead, so the nearest one was used."));
    finish(p, job, {FreezeOutcome::Frozen{stillID, nearest, record.toJSON()}});
}

void FreezeRun::finish(VideoEditProject& p, const Job& job, FreezeOutcome outcome) {
    job->cancel->store(true);  // done: the project's task list lets it go
    p.endImport();
    // The state is reset before done is called, so a caller may start the next freeze from inside
    // its callback.
    p.setFreezing(false);
    if (job->done) job->done(std::move(outcome));
}

void VideoEditProject::setFreezing(bool on) {
    // The signal goes out only on a real change, so setting the same value twice is silent.
    if (isFreezing_ == on) return;
    isFreezing_ = on;
    emit isFreezingChanged();
}

FreezeOutcome VideoEditProject::failFreeze(const std::string& message) {
    setNotice(message);
    return failed(message);
}

bool VideoEditProject::canFreeze(const EditClip& clip, double at) const { return FreezeEdits::canFreeze(state(), clip, at); }

std::optional<EditClip> VideoEditProject::freezeTarget() const {
    return FreezeEdits::freezeTarget(state(), selection_, playheadTime_);
}

bool VideoEditProject::canFreezeAtPlayhead() const { return !isFreezing_ && freezeTarget().has_value(); }

// Sets neither perform nor done and keeps the default still length, so the user learns of a
// failure through the notice alone.
void VideoEditProject::freezeFrameAtPlayhead() {
    if (isFreezing_) return;
    const std::optional<EditClip> target = freezeTarget();
    if (!target) return;
    const std::optional<fs::path> ffmpeg = resolvedVideoEngine();
    if (!ffmpeg) {
        setNotice(text("The video engine is not ready yet."));
        return;
    }
    const std::optional<ClipLocation> where = state().location(target->id);
    if (!where) return;
    auto job = std::make_shared<FreezeRun>();
    // Filled by position in the order of FreezeRequest's fields. Several neighbours are doubles,
    // so two swapped values would still compile.
    job->request = {target->id,          where->track,   target->sourceURL, target->sourceStart, target->sourceDuration,
                    target->speed,       target->timelineStart, playheadTime_, documentGeneration_};
    job->ffmpeg = *ffmpeg;
    // Must come before start, which can finish at once when the clip is missing. In the other
    // order the flag would stay on and block later freezes.
    setFreezing(true);
    trackImportTask(job->cancel);
    FreezeRun::start(*this, job);
}

// Refusals before the run starts go to done and show no notice. Once the run has started, a
// failure with the same document still open shows one as well.
void VideoEditProject::freezeFrame(const platform::Uuid& clipID, double at, double duration, FreezePerform perform,
                                   std::function<void(FreezeOutcome)> done) {
    // Holds done by reference, so it may be used only until done is moved into the job below.
    auto answer = [&done](FreezeOutcome outcome) {
        if (done) done(std::move(outcome));
    };
    if (isFreezing_) return answer(failed("Orvik is already making a freeze frame. Try again in a moment."));
    const EditClip* clip = state().clip(clipID);
    const std::optional<ClipLocation> where = clip ? state().location(clipID) : std::nullopt;
    if (!clip || !canFreeze(*clip, at) || !where)
        return answer(failed("Orvik cannot freeze that frame. Pick a video clip (not audio, an image or a hidden "
                             "clip) and a time inside it, not inside a transition on V1."));
    const std::optional<fs::path> ffmpeg = resolvedVideoEngine();
    if (!ffmpeg) return answer(failed(text("The video engine is not ready yet.")));
    auto job = std::make_shared<FreezeRun>();
    job->request = {clipID,      where->track, clip->sourceURL, clip->sourceStart,  clip->sourceDuration,
                    clip->speed, clip->timelineStart, at,        documentGeneration_};
    job->ffmpeg = *ffmpeg;
    job->duration = duration;
    job->perform = std::move(perform);
    job->done = std::move(done);
    setFreezing(true);
    trackImportTask(job->cancel);  // so that closing the project stops its conversion
    FreezeRun::start(*this, job);
}

}  // namespace tavlen
