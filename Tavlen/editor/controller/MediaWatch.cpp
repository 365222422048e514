/*
 * Keeps the media named in the timeline in step with the files on disk: it finds moved and missing
 * files, relinks them, converts still images to movies and downloads library audio again. File
 * checks, conversions and downloads run on one task runner with copies of what they need, and
 * their results are posted to the main thread. There they are dropped if the project is gone or
 * its document generation has changed. Accepted results change a copy of the state or go through
 * mutate, and the missing list is brought up to date alongside.
 */
#include "Tavlen/editor/controller/MediaWatch.h"

#include "Tavlen/editor/controller/DocumentSession.h"
#include "Tavlen/editor/workspace/FilePanels.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/project/Localized.h"
#include "model/project/MediaRecord.h"
#include "model/project/StillImageClipFactory.h"
#include "Tavlen/media/frames/StillImageConversion.h"
#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/media/ffmpeg/MediaToolchain.h"
#include "core/media/FileURL.h"

#include <QPointer>
#include <QTimer>

#include <set>
#include <unordered_set>

namespace fs = std::filesystem;

namespace tavlen {

namespace {

bool fileExists(const fs::path& p) {
    // Lookup errors read as "not there" instead of throwing, and a folder with the right name does
    // not count.
    std::error_code ec;
    return fs::exists(p, ec) && !fs::is_directory(p, ec);
}

}  // namespace

MediaWatch::MediaWatch(VideoEditProject& project, std::unique_ptr<TaskRunner> runner)
    : project_(project), runner_(runner ? std::move(runner) : makeSerialTaskRunner("Tavlen.MediaWatch")) {}

MediaWatch::~MediaWatch() = default;

void MediaWatch::setMissingMedia(std::vector<std::string> urls) {
    // The lists are compared in order, so the signal goes out when the addresses or their order
    // differ.
    if (urls == missingMedia_) return;
    missingMedia_ = std::move(urls);
    emit project_.missingMediaChanged();
}

void MediaWatch::revalidate() {
    // One check runs at a time. A call made meanwhile is dropped, not queued, so a change after
    // the copies below waits for the next call.
    if (checkRunning_) return;
    if (project_.state().isEmpty()) {
        setMissingMedia({});
        return;
    }
    // Addresses, records and folder are copied on the main thread, so the check does not read a
    // project that is being edited.
    std::vector<std::string> urls = project_.state().referencedMediaURLs();
    MediaRecordsByPath records = project_.document().mediaRecords();
    std::optional<fs::path> folder = project_.document().projectFolder();
    const std::uint64_t generation = project_.documentGeneration();
    checkRunning_ = true;
    ++project_.pendingWork_;
    QPointer<VideoEditProject> self(&project_);
    runner_->run([self, urls = std::move(urls), records = std::move(records), folder, generation] {
        auto located = std::make_shared<VideoEditProjectIO::LocateResult>(VideoEditProjectIO::locate(urls, records, folder));
        MainThread::post([self, located, generation] {
            if (!self) return;
            MediaWatch& watch = self->media();
            // The flag and the count are cleared before the generation is compared. If a check for
            // an old document returned early here, every later revalidate would stop at its first
            // line.
            watch.checkRunning_ = false;
            --self->pendingWork_;
            if (self->documentGeneration() == generation) watch.applyMediaCheck(located->relocations, located->missing);
        });
    });
}

void MediaWatch::followRelocations(const std::map<std::string, std::string>& relocations) {
    std::optional<fs::path> folder = project_.document().projectFolder();
    MediaRecordsByPath& records = project_.document().editableMediaRecords();
    // Records are keyed by file path, so a relocation takes the record out from under the old path
    // and files it under the new one. The old record is handed to make as the previous one;
    // without it a new record starts from the file alone.
    for (const auto& [oldURL, newURL] : relocations) {
        std::optional<fs::path> oldPath = FileURL::toPath(oldURL);
        std::optional<fs::path> newPath = FileURL::toPath(newURL);
        if (!newPath) continue;
        std::optional<MediaRecord> previous;
        if (oldPath) {
            if (auto it = records.find(oldPath->string()); it != records.end()) {
                // The record is moved out before the erase, which destroys the map's entry.
                previous = std::move(it->second);
                records.erase(it);
            }
        }
        records.insert_or_assign(newPath->string(),
                                       MediaRecord::make(*newPath, folder, previous ? &*previous : nullptr));
    }
}

void MediaWatch::applyMediaCheck(const std::map<std::string, std::string>& relocations,
                                       const std::vector<std::string>& missing) {
    std::vector<std::string> current = project_.state().referencedMediaURLs();
    // The timeline may have been edited while the check ran, so results count for addresses it
    // still uses. If a clip was deleted meanwhile, its file is neither relinked nor listed as
    // missing.
    std::unordered_set<std::string> referenced(current.begin(), current.end());
    std::map<std::string, std::string> live;
    for (const auto& [from, to] : relocations)
        if (referenced.contains(from)) live.emplace(from, to);
    if (!live.empty()) {
        TimelineState copy = project_.state();
        for (const auto& [from, to] : live) copy.replaceMediaURL(from, to);
        std::vector<VideoEditProjectIO::StillRegeneration> stills = VideoEditProjectIO::stillRegenerations(copy, &StillImageClipFactory::hasAlphaChannel);
        // Comparing the copy with the current state spares a rebuild when the replacements changed
        // nothing.
        if (!(copy == project_.state())) {
            project_.document().assignWhileLoading(std::move(copy));
            project_.scheduleRebuild();
        }
        // The records must follow before the save below, which writes them along with the
        // timeline.
        followRelocations(live);
        if (project_.document().documentURL()) {
            // saveIfNeeded writes when the mark is set, and assignWhileLoading does not set it, so
            // it is set by hand.
            project_.document().setHasUnsavedChanges(true);
            project_.document().saveIfNeeded();
        }
        if (!stills.empty()) startStillTask(std::move(stills));
    }
    std::vector<std::string> stillMissing;
    for (const std::string& url : missing)
        if (referenced.contains(url)) stillMissing.push_back(url);
    setMissingMedia(std::move(stillMissing));
}

void MediaWatch::presentRelinkPanel(const std::string& missingURL) {
    FilePanels::OpenRequest request;
    request.message = localizedFormat("Where is “%@”?", FileURL::lastComponent(missingURL));
    request.prompt = localized("Relink");
    request.startFolder = project_.document().workspaceFolder();
    std::optional<fs::path> chosen = project_.panels().chooseFileToOpen(request);
    if (!chosen || chosen->empty()) return;
    const fs::path folder = chosen->parent_path();
    std::map<std::string, std::string> map{{missingURL, FileURL::fromPath(*chosen)}};
    // One choice can settle several files. With /old/a.mov and /old/b.mov missing, choosing
    // /new/a.mov also relinks b.mov if /new/b.mov exists. The chosen file may have another name;
    // the others are matched by theirs.
    for (const std::string& other : missingMedia_) {
        if (other == missingURL) continue;
        std::string name = FileURL::lastComponent(other);
        if (name.empty()) continue;
        fs::path candidate = folder / name;
        if (fileExists(candidate)) map.emplace(other, FileURL::fromPath(candidate));
    }
    TimelineState copy = project_.state();
    for (const auto& [from, to] : map) copy.replaceMediaURL(from, to);
    std::vector<VideoEditProjectIO::StillRegeneration> stills = VideoEditProjectIO::stillRegenerations(copy, &StillImageClipFactory::hasAlphaChannel);
    if (!(copy == project_.state())) {
        project_.document().assignWhileLoading(std::move(copy));
        project_.scheduleRebuild();
    }
    // Addresses without a match in the chosen folder stay on the missing list for a later relink.
    std::vector<std::string> remaining;
    for (const std::string& url : missingMedia_)
        if (!map.contains(url)) remaining.push_back(url);
    setMissingMedia(std::move(remaining));
    followRelocations(map);
    // An untitled project is marked as well, though saveIfNeeded has no file to write to; the mark
    // stays until it is saved.
    project_.document().setHasUnsavedChanges(true);
    project_.document().saveIfNeeded();
    if (!stills.empty()) startStillTask(std::move(stills));
}

void MediaWatch::startStillTask(std::vector<VideoEditProjectIO::StillRegeneration> stills) {
    // The generation is read now, so stills that finish after another document was installed are
    // dropped.
    regenerateStills(std::move(stills), project_.documentGeneration());
}

void MediaWatch::regenerateStills(std::vector<VideoEditProjectIO::StillRegeneration> stills,
                                        std::uint64_t generation) {
    // The flag is shared between the project, the wait for the engine and the conversion, so
    // setting it once stops whichever of them is running.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    project_.trackImportTask(cancel);
    QPointer<VideoEditProject> waiting(&project_);
    // The list is moved out on the call, so convert is good for one call; both paths below make
    // just one.
    auto convert = [waiting, stills = std::move(stills), generation, cancel](std::optional<fs::path> engine) mutable {
        if (waiting) waiting->media().convertStills(std::move(stills), generation, cancel, std::move(engine));
    };
    // An engine supplied by the services is used at once, without looking at the shared toolchain.
    if (project_.services_.videoEngine) convert(project_.services_.videoEngine());
    else waitForVideoEngine(cancel, std::move(convert));
}

void MediaWatch::waitForVideoEngine(CancelFlag cancel, std::function<void(std::optional<fs::path>)> done) {
    MediaToolchain& toolchain = MediaToolchain::shared();
    // With the engine already found, done runs before this function returns; otherwise it runs
    // later from the timer.
    if (toolchain.runtime()) return done(toolchain.runtime()->url);
    toolchain.resolveIfNeeded();
    // At most 130 looks 150 ms apart; ends early once the toolchain has succeeded or given up.
    auto* timer = new QTimer(&project_);
    // The project owns the timer, so closing the project ends the wait without calling done. The
    // longest wait is 130 × 150 ms, or 19.5 s.
    timer->setInterval(150);
    auto looks = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, looks, cancel, done = std::move(done)] {
        MediaToolchain& tc = MediaToolchain::shared();
        std::optional<fs::path> result;
        bool finished = true;
        // Cancelling is tested first, so a cancelled wait gives no engine even if one has just
        // been found.
        if (cancel->load()) result = std::nullopt;
        else if (tc.runtime()) result = tc.runtime()->url;
        else if (!tc.isResolving()) result = std::nullopt;
        else if (++*looks >= 130) result = tc.runtime() ? std::optional<fs::path>(tc.runtime()->url) : std::nullopt;
        else finished = false;
        if (!finished) return;
        // The timer stops before done runs, so done is called once. It is deleted later because
        // this lambda, which holds done, belongs to the timer and is still running.
        timer->stop();
        timer->deleteLater();
        done(std::move(result));
    });
    timer->start();
}

void MediaWatch::convertStills(std::vector<VideoEditProjectIO::StillRegeneration> stills, std::uint64_t generation,
                                     CancelFlag cancel, std::optional<fs::path> engine) {
    // A cancelled task ends without a word; the notice below is for a document that is still open
    // and has no engine.
    if (cancel->load()) return;
    if (!engine) {
        if (project_.documentGeneration() == generation)
            project_.setNotice(localized("The video engine isn’t available, so image clips couldn’t be prepared."));
        return;
    }
    ++project_.pendingWork_;
    QPointer<VideoEditProject> self(&project_);
    runner_->run([self, stills = std::move(stills), generation, cancel, engine = *engine] {
        for (const auto& still : stills) {
            // Checked between images here and during an image through the callback given to clip.
            if (cancel->load()) break;
            std::optional<fs::path> image = FileURL::toPath(still.image);
            if (!image) continue;
            fs::path converted;
            try {
                converted = StillImageClipFactory::clip(*image, engine, still.nativeResolution,
                                                        [cancel] { return cancel->load(); });
            } catch (const std::exception&) {
                continue;  // this image stays marked for conversion
            }
            // Each movie is installed as soon as it is ready, so the first clips need not wait for
            // the last image.
            MainThread::post([self, still, converted, generation] {
                if (!self || self->documentGeneration() != generation) return;
                TimelineState copy = self->state();
                copy.editEveryClip([&](EditClip& c) {
                    // One picture can be needed both in native resolution and not, as two separate
                    // movies. Both the image and the resolution must match, or a clip would get
                    // the wrong one.
                    if (c.stillImageURL == still.image &&
                        VideoEditProjectIO::wantsNativeResolution(c) == still.nativeResolution) {
                        c.sourceURL = FileURL::fromPath(converted);
                        c.needsStillConversion = false;
                    }
                });
                if (!(copy == self->state())) {
                    // Assigned as part of the document, so preparing a still does not mark the
                    // project as edited.
                    self->document().assignWhileLoading(std::move(copy));
                    self->scheduleRebuild();
                }
            });
        }
        // Posted after the loop, which cancelling and failed images also reach, so the pending
        // count comes back down in those cases too.
        MainThread::post([self] {
            if (self) --self->pendingWork_;
        });
    });
}

void MediaWatch::restoreLibraryAudio() {
    std::vector<std::string> keys;
    for (const EditClip& c : project_.state().allClips()) {
        if (!c.remoteKey) continue;
        std::optional<fs::path> p = FileURL::toPath(c.sourceURL);
        // Clips whose file is still on disk need nothing; a source that is no file path counts as
        // lost.
        if (!p || !fileExists(*p)) keys.push_back(*c.remoteKey);
    }
    if (keys.empty() || !project_.services_.libraryAudio) return;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    project_.trackImportTask(cancel);
    const std::uint64_t generation = project_.documentGeneration();
    std::shared_ptr<LibraryAudioSource> source = project_.services_.libraryAudio;
    // Several clips can share a key; the set makes that one download.
    std::set<std::string> unique(keys.begin(), keys.end());
    ++project_.pendingWork_;
    QPointer<VideoEditProject> self(&project_);
    runner_->run([self, source, unique, generation, cancel] {
        std::vector<std::string> listed = source->loadedItemKeys(15);
        std::set<std::string> known(listed.begin(), listed.end());
        for (const std::string& key : unique) {
            if (cancel->load()) break;
            // A key the library does not list is skipped without a download, and its clips keep
            // their old address.
            if (!known.contains(key)) continue;
            fs::path file;
            try {
                file = source->fetch(key, *cancel);
            } catch (const std::exception&) {
                // A failed download leaves its clips as they are and the remaining keys go on.
                continue;
            }
            MainThread::post([self, key, file, generation] {
                if (self && self->documentGeneration() == generation) self->media().applyLibraryAudio(key, file);
            });
        }
        MainThread::post([self] {
            if (self) --self->pendingWork_;
        });
    });
}

void MediaWatch::applyLibraryAudio(const std::string& key, const fs::path& file) {
    const std::string fileURL = FileURL::fromPath(file);
    // Clips with the same key may name different old files, so every distinct address is collected
    // and later replaced by the one new file.
    std::set<std::string> oldURLs;
    bool used = false;
    for (const EditClip& c : project_.state().allClips()) {
        if (c.remoteKey != key) continue;
        used = true;
        if (c.sourceURL != fileURL) oldURLs.insert(c.sourceURL);
    }
    // The clips with this key may have been deleted during the download.
    if (!used) return;
    // A file downloaded again to the place the clips already name (the library folder was
    // cleared) is no longer missing either, though no clip changes.
    std::vector<std::string> remaining;
    for (const std::string& u : missingMedia_)
        if (!oldURLs.contains(u) && u != fileURL) remaining.push_back(u);
    if (oldURLs.empty()) {
        // A shorter list means that a missing file is back under the same address. The state is
        // unchanged, so the rebuild has to be asked for here.
        if (remaining.size() != missingMedia_.size()) project_.scheduleRebuild();
        setMissingMedia(std::move(remaining));
        return;
    }
    project_.mutate([&](TimelineState& s) {
        for (const std::string& u : oldURLs) s.replaceMediaURL(u, fileURL);
    });
    setMissingMedia(std::move(remaining));
    project_.document().setHasUnsavedChanges(true);
    // An untitled project is not written: save returns false and the mark set above stays.
    project_.document().save();
}

}  // namespace tavlen
