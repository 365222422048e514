// Media import into a project: files sorted by kind, a subtitle file attached at once, and
// movie, image and audio batches that probe off the main thread and land nothing once the
// project has moved on to another document. Image clips are then converted into video
// clips made from the still.
#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/editor/controller/VideoEditProject.h"

#include "model/project/Localized.h"
#include "Tavlen/editor/import/MediaImportRules.h"
#include "Tavlen/editor/import/SubtitleFileRead.h"
#include "core/media/FileURL.h"
#include "model/project/StillImageClipFactory.h"
#include "model/project/VideoEditProjectIO.h"
#include "Tavlen/media/formatting/MediaFormatters.h"
#include "Tavlen/media/ffmpeg/MediaProbe.h"
#include "Tavlen/media/ffmpeg/MediaProbeCache.h"
#include "Tavlen/media/read/MediaRead.h"
#include "Tavlen/media/ffmpeg/MediaToolchain.h"
#include "Tavlen/media/frames/StillImageConversion.h"
#include "core/subtitles/SubtitleFormat.h"
#include "core/subtitles/SubtitleParser.h"
#include "core/subtitles/TextDecoding.h"

#include <QCoreApplication>
#include <QPointer>

#include <cmath>
#include <fstream>
#include <variant>

namespace fs = std::filesystem;

namespace tavlen {

namespace {

// Probes and conversions of imports, one at a time, off the main thread.
OperationQueue& importQueue() {
    static OperationQueue queue("Tavlen.Import", 1);
    return queue;
}

// Runs `work` on the import queue and hands its result to `done` on the main thread, while
// the project still exists.
template <typename R>
void offMainThread(QPointer<VideoEditProject> project, std::function<R()> work,
                   std::function<void(VideoEditProject&, R)> done) {
    importQueue().add([project, work = std::move(work), done = std::move(done)]() mutable {
        auto result = std::make_shared<R>(work());
        MainThread::post([project, result, done = std::move(done)] {
            if (project) done(*project, std::move(*result));
        });
    });
}

std::string fileName(const fs::path& p) { return p.filename().string(); }

}  // namespace

std::optional<fs::path> VideoEditProject::resolvedVideoEngine() const {
    if (services_.videoEngine) return services_.videoEngine();
    const auto& runtime = MediaToolchain::shared().runtime();
    if (!runtime) return std::nullopt;
    return runtime->url;
}

void VideoEditProject::attachSubtitleFile(const fs::path& file, std::function<void(const SubtitleAttachment&)> done) {
    // Reading, decoding and parsing leave the main thread: a large or slow file never stalls
    // the editor. It counts as an import until it lands.
    setImportingCount(importingCount_ + 1);
    const std::uint64_t generation = documentGeneration_;
    const std::string url = FileURL::fromPath(fs::absolute(file));
    struct Held {
        SubtitleRead read;
        SubtitleTextHold held;
        SubtitleNumberHold numbers;
    };
    offMainThread<Held>(
        QPointer<VideoEditProject>(this),
        [file] {
            Held out{readSubtitleFile(file), {}, {}};
            // Held as the project file's reader would hold them, so the track opens again as it lands.
            if (out.read.document) {
                out.held = SubtitleTextHold::apply(*out.read.document);
                out.numbers = SubtitleNumberHold::apply(*out.read.document);
            }
            return out;
        },
        [generation, url, name = fileName(file), done = std::move(done)](VideoEditProject& project, Held outcome) {
            project.endImport();
            // What the caller commits once the track has landed (add_clips places its clips)
            // joins the attachment's undo step, so one undo takes both back.
            project.transaction("Edit Timeline", [&] {
                SubtitleAttachment attachment;
                if (generation == project.documentGeneration_)
                    attachment = project.landSubtitleRead(std::move(outcome.read), outcome.held, outcome.numbers,
                                                          url, name);
                if (done) done(attachment);
            });
        });
}

VideoEditProject::SubtitleAttachment VideoEditProject::landSubtitleRead(SubtitleRead read, const SubtitleTextHold& held,
                                                                        const SubtitleNumberHold& numbers,
                                                                        const std::string& url,
                                                                        const std::string& name) {
    SubtitleAttachment attachment;
    if (!read.document) {
        setNotice(read.failure);
        return attachment;
    }
    mutate([&](TimelineState& s) { s.attachSubtitle(std::move(*read.document), url); }, true, false);
    attachment.attached = true;
    attachment.heldNote = heldTextsNote(held, name);
    if (std::optional<std::string> numbersNote = heldNumbersNote(numbers, name))
        attachment.heldNote = attachment.heldNote ? *attachment.heldNote + " " + *numbersNote : *numbersNote;
    if (attachment.heldNote) setNotice(*attachment.heldNote);
    return attachment;
}

void VideoEditProject::importFiles(const std::vector<fs::path>& files, bool toUpperTrack) {
    if (files.empty()) return;
    const MediaImportRules::SortedFiles sorted =
        MediaImportRules::sort(files, [](const fs::path& f) { return MediaFileTypes::isMovie(f); });
    if (!sorted.subtitles.empty()) {
        // Read, decoded and parsed at once, so the track is there (one undo step) before any
        // media batch starts; the file is a regular one of bounded size, or refused unread.
        const fs::path& file = sorted.subtitles.front();
        SubtitleRead read = readSubtitleFile(file);
        SubtitleTextHold held;
        SubtitleNumberHold numbers;
        if (read.document) {
            held = SubtitleTextHold::apply(*read.document);
            numbers = SubtitleNumberHold::apply(*read.document);
        }
        landSubtitleRead(std::move(read), held, numbers, FileURL::fromPath(fs::absolute(file)), fileName(file));
    }
    if (!sorted.movies.empty()) addMedia(sorted.movies, toUpperTrack, documentGeneration_, false);
    if (!sorted.anyUsable()) {
        reportUnusableFiles(files);
        return;
    }
    if (!sorted.images.empty()) addImages(sorted.images, toUpperTrack, documentGeneration_, false);
    if (!sorted.audio.empty()) addAudio(sorted.audio, documentGeneration_, false);
}

struct ImportBatch {
    enum class Kind { movies, images, audio } kind = Kind::movies;
    std::vector<fs::path> files;
    bool toUpperTrack = false;
    std::uint64_t generation = 0;
    std::size_t next = 0;
    VideoEditProject::CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);
};

namespace {
std::shared_ptr<ImportBatch> makeBatch(ImportBatch::Kind kind, std::vector<fs::path> files, bool upper) {
    auto b = std::make_shared<ImportBatch>();
    b->kind = kind;
    b->files = std::move(files);
    b->toUpperTrack = upper;
    return b;
}
}  // namespace

void VideoEditProject::addMedia(std::vector<fs::path> files, bool toUpperTrack, std::uint64_t generation,
                                bool ignoringGeneration) {
    if (!ignoringGeneration && generation != documentGeneration_) return;
    auto batch = makeBatch(ImportBatch::Kind::movies, std::move(files), toUpperTrack);
    batch->generation = documentGeneration_;
    trackImportTask(batch->cancel);
    setImportingCount(importingCount_ + static_cast<std::int64_t>(batch->files.size()));
    importNext(batch);
}

void VideoEditProject::addAudio(std::vector<fs::path> files, std::uint64_t generation, bool ignoringGeneration) {
    if (!ignoringGeneration && generation != documentGeneration_) return;
    auto batch = makeBatch(ImportBatch::Kind::audio, std::move(files), false);
    batch->generation = documentGeneration_;
    trackImportTask(batch->cancel);
    setImportingCount(importingCount_ + static_cast<std::int64_t>(batch->files.size()));
    importNext(batch);
}

void VideoEditProject::addImages(std::vector<fs::path> files, bool toUpperTrack, std::uint64_t generation,
                                 bool ignoringGeneration) {
    if (!resolvedVideoEngine()) {
        setNotice(text("The video engine is not ready yet."));
        return;
    }
    if (!ignoringGeneration && generation != documentGeneration_) return;
    auto batch = makeBatch(ImportBatch::Kind::images, std::move(files), toUpperTrack);
    batch->generation = documentGeneration_;
    trackImportTask(batch->cancel);
    setImportingCount(importingCount_ + static_cast<std::int64_t>(batch->files.size()));
    importNext(batch);
}

void VideoEditProject::importNext(std::shared_ptr<ImportBatch> batch) {
    auto stale = [this, batch] { return documentGeneration_ != batch->generation; };
    if (batch->next >= batch->files.size() || stale()) {
        endImportBatch(batch->files.size());
        return;
    }
    const fs::path file = batch->files[batch->next++];
    QPointer<VideoEditProject> self(this);
    switch (batch->kind) {
        case ImportBatch::Kind::movies: {
            // Through the project's probe cache: a file another feature is probing is not
            // probed twice, and a file that changed on disk since is probed again.
            mediaProbes().info(fs::absolute(file), [self, batch, file, stale](std::optional<MediaInfo> info) {
                if (!self) return;
                VideoEditProject& p = *self;
                if (stale()) return p.importNext(batch);  // ends the batch
                if (!info) {
                    // One notice names every file that failed, not just the last.
                    p.noteRefusedImports({{file, MediaImportRules::Refusal::noVideoInformation}});
                } else {
                    EditClip clip = MediaImportRules::movieClip(fs::absolute(file), *info);
                    const bool upper = batch->toUpperTrack;
                    const double playhead = p.playheadTime();
                    p.mutate([&](TimelineState& s) { MediaImportRules::landVisual(s, clip, upper, playhead); }, true,
                             false);
                    if (MediaImportRules::reachesLengthBound(clip.sourceDuration)) p.noteHeldLengths({file});
                }
                p.importNext(batch);
            });
            return;
        }
        case ImportBatch::Kind::audio: {
            mediaProbes().audioDuration(fs::absolute(file), [self, batch, file, stale](std::optional<double> duration) {
                if (!self) return;
                VideoEditProject& p = *self;
                if (stale()) return p.importNext(batch);
                if (!duration || !std::isfinite(*duration) || *duration <= 0) {
                    p.noteRefusedImports({{file, MediaImportRules::Refusal::unreadable}});
                } else {
                    EditClip clip = MediaImportRules::audioClip(fs::absolute(file), *duration, p.playheadTime());
                    p.mutate([&](TimelineState& s) { MediaImportRules::landAudio(s, clip); }, true, false);
                    if (MediaImportRules::reachesLengthBound(clip.sourceDuration)) p.noteHeldLengths({file});
                }
                p.importNext(batch);
            });
            return;
        }
        case ImportBatch::Kind::images: {
            const platform::Uuid id = platform::Uuid::random();
            EditClip clip = MediaImportRules::imageClip(fs::absolute(file), id);
            const bool upper = batch->toUpperTrack;
            const double playhead = playheadTime_;
            // Shown at once; the preview follows when the converted movie is swapped in.
            mutate([&](TimelineState& s) { MediaImportRules::landVisual(s, clip, upper, playhead); }, false, false);
            convertStill(id, fs::absolute(file), batch->generation, [self, batch] {
                if (self) self->importNext(batch);
            });
            return;
        }
    }
}

void VideoEditProject::convertStill(const platform::Uuid& clipID, const fs::path& image, std::uint64_t generation,
                                    std::function<void()> done) {
    // An image clip that cannot become a video clip leaves the timeline again, as its own undo
    // step (or inside the step still open), so one undo brings it back.
    std::optional<fs::path> ffmpeg = resolvedVideoEngine();
    if (!ffmpeg) {
        setNotice(text("The video engine is not ready yet."));
        removeUnconvertedStill(clipID);
        if (done) done();
        return;
    }
    struct Outcome {
        std::optional<fs::path> movie;
        std::optional<MediaInfo> info;
        std::string error;
    };
    QPointer<VideoEditProject> self(this);
    offMainThread<Outcome>(
        self,
        [image, ffmpeg]() {
            Outcome o;
            try {
                o.movie = StillImageClipFactory::clip(image, *ffmpeg, false);
                MediaProbeResult r = MediaProbe::probe(*o.movie, ffmpeg);
                if (auto* info = std::get_if<MediaInfo>(&r)) o.info = *info;
            } catch (const std::exception& e) {
                o.error = e.what();
            }
            return o;
        },
        [clipID, generation, done = std::move(done)](VideoEditProject& p, Outcome o) {
            const bool current = generation == p.documentGeneration_ && p.state().clip(clipID) != nullptr;
            if (!o.movie) {
                if (generation == p.documentGeneration_) {
                    p.setNotice(o.error);
                    p.removeUnconvertedStill(clipID);
                }
            } else if (current) {
                // The swap rereads the current state, so moves and trims made meanwhile stay.
                TimelineState next = p.state();
                const std::string url = FileURL::fromPath(*o.movie);
                next.editEveryClip([&](EditClip& c) {
                    if (c.id != clipID) return;
                    c.sourceURL = url;
                    c.needsStillConversion = false;
                    if (o.info) c.info = o.info;
                });
                p.assignState(std::move(next));
                p.scheduleRebuild();
            }
            if (done) done();
        });
}

struct VideoEditProject::StillTurns {
    std::vector<StillToConvert> stills;
    std::uint64_t generation = 0;
    CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);
    std::size_t next = 0;
};

void VideoEditProject::convertStillsInTurn(std::vector<StillToConvert> stills, std::uint64_t generation) {
    if (stills.empty()) return;
    auto turns = std::make_shared<StillTurns>();
    turns->stills = std::move(stills);
    turns->generation = generation;
    trackImportTask(turns->cancel);
    QPointer<VideoEditProject> self(this);
    // Starts after the paste has returned.
    QMetaObject::invokeMethod(
        this,
        [self, turns] {
            if (!self || turns->cancel->load()) return;
            self->setImportingCount(self->importingCount_ + 1);
            convertNextStill(self, turns);
        },
        Qt::QueuedConnection);
}

// Each conversion waits for the one before it; the last one ends the import.
void VideoEditProject::convertNextStill(QPointer<VideoEditProject> project, std::shared_ptr<StillTurns> turns) {
    if (!project) return;
    if (turns->next >= turns->stills.size() || turns->cancel->load()) {
        project->endImport();
        return;
    }
    const StillToConvert still = turns->stills[turns->next++];
    project->convertStill(still.clip, still.image, turns->generation,
                          [project, turns] { convertNextStill(project, turns); });
}

void VideoEditProject::removeUnconvertedStill(const platform::Uuid& clipID) {
    mutate(
        [&](TimelineState& s) {
            const std::optional<ClipLocation> at = s.location(clipID);
            if (!at) return;
            std::vector<EditClip> clips = s.clips(at->track);
            clips.erase(clips.begin() + static_cast<std::ptrdiff_t>(at->clipIndex));
            s.setClips(std::move(clips), at->track);
            s.removeEmptyLanes();
        },
        false, false);
}

}  // namespace tavlen
