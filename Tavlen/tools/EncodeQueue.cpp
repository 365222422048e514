/*
 * Runs video encodes one after another through ffmpeg and keeps the list of jobs the interface
 * shows. Adding an input names its output and probes it in the background; run() then starts a
 * loop in which step() picks the first waiting item, process() makes sure its facts are known,
 * encode() prepares it and attempt() starts ffmpeg on a thread. attemptEnded() settles the result,
 * cleans up and calls step() again. The items are touched on the queue's own thread only: workers
 * get copies and post their answers back with the item's id.
 */
#include "Tavlen/tools/EncodeQueue.h"

#include "Tavlen/tools/EncodeOutputTemporary.h"

#include "Tavlen/editor/controller/TaskRunner.h"
#include "Tavlen/media/ffmpeg/FFmpegProcess.h"
#include "Tavlen/media/ffmpeg/FFmpegRuntime.h"
#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/media/ffmpeg/MediaProbe.h"
#include "Tavlen/media/formatting/MediaText.h"
#include "Tavlen/media/ffmpeg/MediaToolchain.h"
#include "Tavlen/media/subtitles/BurnInWorkspace.h"
#include "core/media/ExportFileName.h"
#include "core/media/MediaPaths.h"
#include "platform/system/AtomicFile.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QSettings>

#include <atomic>
#include <cmath>
#include <thread>

namespace fs = std::filesystem;

namespace tavlen {

namespace {

// Makes a path absolute and folds "." and "..", so "/v/x/../film.mp4" becomes "/v/film.mp4". Links
// are not resolved. Output names are compared in this form, and ffmpeg needs it because a burn-in
// runs in another working directory. If the path cannot be made absolute it is folded as given.
std::string normalized(const fs::path& p) {
    std::error_code ec;
    fs::path a = fs::absolute(p, ec);
    return (ec ? p : a).lexically_normal().string();
}

// Hands `fn` to the queue's own thread. The queue outlives its workers (its destructor joins
// them), and an event for a queue that is gone, or for an application that is shutting down,
// is dropped rather than run on the worker.
void toQueue(QObject* queue, std::function<void()> fn) {
    QMetaObject::invokeMethod(queue, std::move(fn), Qt::QueuedConnection);
}

std::string noFFmpegMessage() { return MediaText::lookUp("ffmpeg was not found. Install it with: sudo apt install ffmpeg"); }

}  // namespace

// The encode in flight and the threads the queue owns.
struct EncodeQueue::Worker {
    // Filled by encode(), kept through a retry in software and dropped by attemptEnded().
    struct Encode {
        platform::Uuid id;
        fs::path executable;
        // Names the final output and carries the retry's changes; command() shows it while the
        // encode is in flight.
        FFmpegCommand command;
        std::optional<PreparedBurnIn> burnIn;
        fs::path output;
        // What ffmpeg writes, beside the output; moved onto the output's name once it has
        // finished, so that a killed run never leaves a broken file under that name.
        fs::path temporary;
        std::optional<fs::path> note;  // where the next launch finds the temporary of a killed run
        // Allows one retry at most; also set to rule a retry out.
        bool retried = false;
        // Shared with the encoder thread, so the process object lives until run() has returned
        // there.
        std::shared_ptr<FFmpegProcess> process;
    };

    // Shared, so probe jobs and progress callbacks hold their own reference and can read it
    // without going through the worker.
    std::shared_ptr<std::atomic<bool>> closing = std::make_shared<std::atomic<bool>>(false);
    // Takes the probes started by enqueue() as well as those the run loop starts itself.
    std::unique_ptr<TaskRunner> probes = makeSerialTaskRunner("Tavlen.EncodeQueue.probe");
    // Empty while nothing is being encoded. The encoder thread gets copies and does not read it.
    std::optional<Encode> encode;
    std::thread encoder;

    void joinEncoder() {
        // Does nothing when no thread was started or the last one is already joined.
        if (encoder.joinable()) encoder.join();
    }
};

EncodeQueue::EncodeQueue(std::string outputSuffix, bool requiresSubtitles, std::optional<StorageKeys> keys,
                         QObject* parent)
    : QObject(parent),
      outputSuffix_(std::move(outputSuffix)),
      requiresSubtitles_(requiresSubtitles),
      worker_(std::make_unique<Worker>()) {
    // Restored inside the constructor, before a caller can connect to the queue, so no listener
    // sees the stored values arrive as changes.
    if (keys) {
        QSettings store(QSettings::IniFormat, QSettings::UserScope, "Tavlen", "Orvik");
        restoreStoredQueueSettings(*this, *keys, store);
    }
}

EncodeQueue::~EncodeQueue() {
    // Set first, so that probes still waiting return at once and late progress reports are
    // ignored.
    worker_->closing->store(true);
    // Without the cancel, the join below would wait for ffmpeg to finish the whole encode.
    if (worker_->encode && worker_->encode->process) worker_->encode->process->cancel();
    worker_->joinEncoder();
    // The thread has ended, but the attemptEnded() it posted will not run on a queue being
    // destroyed, so the same files are cleaned up here.
    if (worker_->encode) {
        std::error_code ec;
        fs::remove(worker_->encode->temporary, ec);
        EncodeOutputTemporary::forget(worker_->encode->note);
        if (worker_->encode->burnIn) fs::remove_all(worker_->encode->burnIn->directory, ec);
    }
    worker_->probes.reset();  // waits for a probe under way
}

EncodeQueue& EncodeQueue::compress() {
    // Owned by the application object, so that quitting stops its child.
    static QPointer<EncodeQueue> q;
    // "film.mov" becomes "film_compressed.mp4" here and "film_sub.mp4" in the burn-in queue.
    if (!q) q = new EncodeQueue("_compressed", false, StorageKeys::compress(), QCoreApplication::instance());
    return *q;
}

EncodeQueue& EncodeQueue::burnIn() {
    static QPointer<EncodeQueue> q;
    if (!q) q = new EncodeQueue("_sub", true, StorageKeys::burnIn(), QCoreApplication::instance());
    return *q;
}

// ---- state ------------------------------------------------------------------------------

int EncodeQueue::indexOf(const platform::Uuid& id) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].id == id) return static_cast<int>(i);
    // An id that is gone gives -1, which callers meet when an item was removed while work on it
    // was under way.
    return -1;
}

const EncodeItem* EncodeQueue::item(const platform::Uuid& id) const {
    int i = indexOf(id);
    // Points into the vector: adding or removing an item invalidates it, so work that crosses
    // threads or events keeps the id and looks it up again.
    return i < 0 ? nullptr : &items_[static_cast<std::size_t>(i)];
}

EncodeItem* EncodeQueue::find(const platform::Uuid& id) {
    int i = indexOf(id);
    return i < 0 ? nullptr : &items_[static_cast<std::size_t>(i)];
}

void EncodeQueue::changed(const platform::Uuid& id) {
    int row = indexOf(id);
    // A removed item has no row to update, but the general signal still goes out.
    if (row >= 0) emit itemUpdated(row);
    emit itemsChanged();
}

void EncodeQueue::setRunning(bool on) {
    if (isRunning_ == on) return;
    isRunning_ = on;
    emit isRunningChanged();
}

void EncodeQueue::setStopMessage(std::optional<std::string> message) {
    if (stopMessage_ == message) return;
    stopMessage_ = std::move(message);
    emit stopMessageChanged();
}

void EncodeQueue::setOutputDirectory(std::optional<fs::path> folder) {
    if (outputDirectory_ == folder) return;
    // Does not rename waiting items by itself; refreshPendingOutputURLs() does that.
    outputDirectory_ = std::move(folder);
    emit outputDirectoryChanged();
}

void EncodeQueue::setSettings(const VideoEncodeSettings& s) {
    if (settings_ == s) return;
    // Items without settings of their own read these when their encode begins: a change reaches
    // the waiting ones but not the encode in flight, whose command is already built.
    settings_ = s;
    emit settingsChanged();
}

void EncodeQueue::setBurnInStyle(const BurnInStyle& s) {
    if (burnInStyle_ == s) return;
    // Used for items whose request has no style of its own, and read when their work folder is
    // written.
    burnInStyle_ = s;
    emit burnInStyleChanged();
}

void EncodeQueue::setBurnInFontURL(std::optional<fs::path> f) {
    if (burnInFontURL_ == f) return;
    burnInFontURL_ = std::move(f);
    emit burnInFontURLChanged();
}

void EncodeQueue::setAttachSoftSubtitleTrack(bool on) {
    if (attachSoftSubtitleTrack_ == on) return;
    attachSoftSubtitleTrack_ = on;
    emit attachSoftSubtitleTrackChanged();
}

void EncodeQueue::setRuntimeLookup(RuntimeLookup lookup) { runtimeLookup_ = std::move(lookup); }

std::optional<FFmpegRuntime> EncodeQueue::runtime() const {
    // A lookup that is set replaces the shared toolchain entirely, even when it finds nothing.
    if (runtimeLookup_) return runtimeLookup_();
    MediaToolchain& toolchain = MediaToolchain::shared();
    toolchain.resolveIfNeeded();
    return toolchain.runtime();
}

// ---- names ------------------------------------------------------------------------------

std::unordered_set<std::string> EncodeQueue::reservedOutputs(const platform::Uuid* except) const {
    std::unordered_set<std::string> taken;
    for (const auto& i : items_) {
        if (except && i.id == *except) continue;
        // Only active items hold a name here; the output of a finished one is found on disk by
        // outputURL().
        if (i.isActive()) taken.insert(normalized(i.outputURL));
    }
    return taken;
}

fs::path EncodeQueue::outputURL(const fs::path& input) const {
    const auto taken = reservedOutputs(nullptr);
    // Without a chosen folder the output goes beside its input.
    const fs::path folder = outputDirectory_ ? *outputDirectory_ : fs::path(normalized(input)).parent_path();
    const std::string self = normalized(input);
    const std::string stem = input.stem().string() + outputSuffix_;
    // Candidates are refused while they are the input itself, the output of an active item or an
    // existing file. The input is checked by name, so it is protected even if it is not on disk at
    // the moment.
    return ExportFileName::unoccupied(folder, stem, "mp4", [&](const fs::path& c) {
        const std::string n = normalized(c);
        std::error_code ec;
        return n == self || taken.count(n) > 0 || fs::exists(c, ec);
    });
}

void EncodeQueue::refreshPendingOutputURLs() {
    // The renamed items give up their names first, then take new ones in queue order.
    std::vector<std::size_t> renamed;
    // Items with their own settings keep the output they came with.
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].status == EncodeItem::Status::waiting && !items_[i].ownSettings) renamed.push_back(i);
    if (renamed.empty()) return;
    // No candidate can equal "/". Without parking, each item would find its own present name
    // reserved by itself and move to another one at every refresh.
    const fs::path parked = "/";
    std::vector<fs::path> old;
    for (std::size_t i : renamed) {
        old.push_back(items_[i].outputURL);
        items_[i].outputURL = parked;
    }
    bool any = false;
    for (std::size_t k = 0; k < renamed.size(); ++k) {
        EncodeItem& it = items_[renamed[k]];
        it.outputURL = outputURL(it.inputURL);
        // A row is signalled only when its name really changed; most refreshes may give an item
        // its old name back.
        if (it.outputURL != old[k]) {
            any = true;
            emit itemUpdated(static_cast<int>(renamed[k]));
        }
    }
    if (any) emit itemsChanged();
}

// ---- adding and probing -----------------------------------------------------------------

void EncodeQueue::enqueue(const std::vector<fs::path>& inputs, std::optional<BurnInRequest> burnIn) {
    for (const auto& url : inputs) {
        bool active = false;
        // Paths are compared as written. An input whose earlier item has ended may be queued
        // again.
        for (const auto& i : items_)
            if (i.inputURL == url && i.isActive()) active = true;
        if (active) continue;
        EncodeItem it;
        it.inputURL = url;
        it.burnIn = burnIn;
        // Named before the item joins the list, so it does not block itself, while items added
        // earlier in this loop do count: two inputs called "film" in one folder get different
        // outputs.
        it.outputURL = outputURL(url);
        // Copied now, because the item is moved into the list on the next line.
        const platform::Uuid id = it.id;
        items_.push_back(std::move(it));
        emit itemsChanged();
        probe(id);
    }
}

void EncodeQueue::append(EncodeItem item) {
    // Takes the item as it is: no check for duplicates, no naming and no probe. If it has no facts
    // yet, process() probes it when its turn comes.
    items_.push_back(std::move(item));
    emit itemsChanged();
}

namespace {

struct ProbeOutcome {
    // Set on success, with `error` empty; otherwise `error` says why.
    std::optional<MediaInfo> info;
    std::string error;
};

ProbeOutcome probeFile(const fs::path& input, const std::optional<fs::path>& ffmpeg) {
    // An encode needs no keyframe interval: reading a minute of packets for it only delays the start.
    MediaProbeResult r = MediaProbe::probe(input, ffmpeg, MediaProbe::KeyframeScan::skip);
    if (auto* info = std::get_if<MediaInfo>(&r)) return {*info, {}};
    return {std::nullopt, std::get<MediaProbeError>(r).description()};
}

}  // namespace

void EncodeQueue::probe(const platform::Uuid& itemID) {
    const EncodeItem* it = item(itemID);
    if (!it) return;
    const fs::path input = it->inputURL;
    std::optional<fs::path> ffmpeg;
    // Without ffmpeg the probe still runs and is passed no path.
    if (auto rt = runtime()) ffmpeg = rt->url;
    auto closing = worker_->closing;
    // The job carries copies and the id, not the item pointer, since the list may change before it
    // runs.
    worker_->probes->run([this, itemID, input, ffmpeg, closing] {
        if (closing->load()) return;
        ProbeOutcome outcome = probeFile(input, ffmpeg);
        toQueue(this, [this, itemID, outcome = std::move(outcome)] {
            EncodeItem* it = find(itemID);
            if (!it) return;
            // A late answer never overwrites an item the run loop has taken or that has ended.
            if (it->status != EncodeItem::Status::waiting) return;
            if (outcome.info) {
                it->info = outcome.info;
            } else {
                // A failed item is no longer waiting, so the run loop passes over it.
                it->status = EncodeItem::Status::failed;
                it->errorMessage = outcome.error;
            }
            changed(itemID);
        });
    });
}

// ---- running ----------------------------------------------------------------------------

int EncodeQueue::pendingCount() const {
    int n = 0;
    for (const auto& i : items_)
        if (i.status == EncodeItem::Status::waiting) ++n;
    return n;
}

// The runtime is asked for last, so nothing is looked up when the queue is busy or has nothing
// waiting.
bool EncodeQueue::canStart() const { return !isRunning_ && pendingCount() > 0 && runtime().has_value(); }

void EncodeQueue::startIfIdle() {
    if (!canStart()) return;
    // Starts from a later event. Two calls may both post before the first runs; run() checks
    // again, so only one loop starts.
    MainThread::post(this, [this] { run(); });
}

void EncodeQueue::run() {
    if (isRunning_) return;
    setStopMessage(std::nullopt);
    setRunning(true);
    // There is no loop statement: each finished, failed or skipped item calls step() again.
    step();
}

void EncodeQueue::step() {
    const EncodeItem* next = nullptr;
    // Searched afresh from the front each time, so items added during a run are taken too, in list
    // order.
    for (const auto& i : items_) {
        if (i.status == EncodeItem::Status::waiting) {
            next = &i;
            break;
        }
    }
    if (!next) {
        currentItemID_.reset();
        setRunning(false);
        return;
    }
    if (!runtime()) {
        // Without ffmpeg the loop ends and says so; the items stay waiting.
        currentItemID_.reset();
        setStopMessage(noFFmpegMessage());
        setRunning(false);
        return;
    }
    process(next->id);
}

void EncodeQueue::process(const platform::Uuid& id) {
    EncodeItem* it = find(id);
    // The item was removed meanwhile; go on with the next.
    if (!it) return step();
    if (it->info) return encode(id);
    // Leaving the waiting state also makes the answer of the earlier probe harmless: probe() drops
    // it unless the item still waits.
    it->status = EncodeItem::Status::probing;
    changed(id);
    // Taken before the probe that enqueue started has answered: the loop probes it again itself.
    const fs::path input = it->inputURL;
    std::optional<fs::path> ffmpeg;
    if (auto rt = runtime()) ffmpeg = rt->url;
    auto closing = worker_->closing;
    worker_->probes->run([this, id, input, ffmpeg, closing] {
        if (closing->load()) return;
        ProbeOutcome outcome = probeFile(input, ffmpeg);
        toQueue(this, [this, id, outcome = std::move(outcome)] { probed(id, outcome.info, outcome.error); });
    });
}

// The loop's answer about an item it took while it had no facts.
void EncodeQueue::probed(const platform::Uuid& id, const std::optional<MediaInfo>& info, const std::string& error) {
    EncodeItem* it = find(id);
    if (!it) return step();
    if (it->status == EncodeItem::Status::probing) {
        if (!info) {
            // One bad input fails alone and the loop goes on.
            setStatus(EncodeItem::Status::failed, id, error);
            return step();
        }
        it->info = info;
        changed(id);
    }
    if (it->status == EncodeItem::Status::probing || it->status == EncodeItem::Status::waiting) return encode(id);
    // The item has ended in the meantime, so its answer is not used.
    step();
}

FFmpegCommand EncodeQueue::commandFor(const EncodeItem& it) const {
    FFmpegCommand c;
    c.inputPath = normalized(it.inputURL);
    c.outputPath = normalized(it.outputURL);
    // An item's own settings win over the queue's.
    c.settings = it.ownSettings ? *it.ownSettings : settings_;
    c.mode = FFmpegCommand::Encode{};
    // Names relative to the work folder. They are fixed, so the command can be shown before that
    // folder exists.
    if (it.burnIn) c.burnIn = FFmpegCommand::BurnIn{"subtitle.ass", "fonts"};
    c.useHardwareDecode = true;
    // Stays empty when no usable device is found.
    if (isHardware(c.settings.encoder)) c.hardwareEncoder = hardwareEncoder();
    // Before the probe has answered, the source fields keep the command's defaults.
    if (it.info) {
        c.hasAudio = it.info->hasAudio;
        c.audioCanCopy = it.info->audioCanCopyToMP4;
        c.sourceWidth = static_cast<int>(std::lround(it.info->displaySize.width));
        c.sourceHeight = static_cast<int>(std::lround(it.info->displaySize.height));
        // A rate of zero means it is not known and is left unset.
        if (it.info->frameRate > 0) c.sourceFrameRate = it.info->frameRate;
    }
    return c;
}

void EncodeQueue::encode(const platform::Uuid& id) {
    EncodeItem* it = find(id);
    if (!it || !it->info) return step();
    auto rt = runtime();
    if (!rt) return step();
    // A queue-named output that a file took meanwhile moves to the next free name.
    std::error_code ec;
    // An item with its own settings keeps its output name even if a file is already there.
    if (!it->ownSettings && fs::exists(it->outputURL, ec)) {
        it->outputURL = "/";
        it->outputURL = outputURL(it->inputURL);
    }
    it->status = EncodeItem::Status::running;
    it->progress = 0;
    it->errorMessage.reset();
    currentItemID_ = id;
    changed(id);

    // Built completely in a local first: if the preparation fails, the worker holds no encode and
    // step() can take the next item.
    Worker::Encode e;
    e.id = id;
    e.executable = rt->url;
    e.command = commandFor(*it);
    e.output = it->outputURL;
    e.temporary = EncodeOutputTemporary::beside(e.output);
    if (it->burnIn) {
        try {
            // In the private cache root, where the next launch sweeps what a killed run or a failed
            // preparation left.
            e.burnIn = prepareBurnIn(*it->burnIn, *it->info,
                                     BurnInDefaults{burnInStyle_, burnInFontURL_, attachSoftSubtitleTrack_},
                                     BurnInWorkspace::defaultRoot());
        } catch (const std::exception& error) {
            setStatus(EncodeItem::Status::failed, id, std::string(error.what()));
            return step();
        }
        // Known only once the folder is written, so commandFor() cannot fill it in.
        e.command.softSubtitlePath = e.burnIn->softSubtitlePath;
    }
    // Noted before ffmpeg starts, so there is a record by the time the file can appear. A note
    // that could not be made does not stop the encode.
    e.note = EncodeOutputTemporary::note(e.temporary);
    worker_->encode = std::move(e);
    attempt(id);
}

void EncodeQueue::attempt(const platform::Uuid& id) {
    Worker::Encode& e = *worker_->encode;
    // Each try gets a process object of its own.
    e.process = std::make_shared<FFmpegProcess>();
    // Zero when the length is not known.
    const double duration = find(id) && find(id)->info ? find(id)->info->duration : 0;
    QPointer<EncodeQueue> self(this);
    FFmpegProcess::ProgressCallback onProgress = [self, id, duration, closing = worker_->closing,
                                                   owner = QThread::currentThread()](const FFmpegProgress& report) {
        // The body changes the list, so it runs only on the thread that started the attempt.
        // `closing` is tested first because it stays valid even when the queue is gone.
        if (closing->load() || QThread::currentThread() != owner || !self) return;
        EncodeItem* it = self->find(id);
        // A report that comes after the item has ended must not overwrite its result.
        if (!it || it->status != EncodeItem::Status::running) return;
        applyProgress(*it, report, duration);
        self->changed(id);
    };
    std::optional<fs::path> wd;
    // A burn-in has to run inside its folder, where the relative names of the subtitles and fonts
    // resolve.
    if (e.burnIn) wd = e.burnIn->directory;
    // The command shown keeps the output's name; the one run writes the temporary.
    FFmpegCommand running = e.command;
    running.outputPath = normalized(e.temporary);
    // Assigning to a std::thread that is still joinable would end the program.
    worker_->joinEncoder();
    // Everything the thread needs is copied in, so it does not touch the worker's record while the
    // queue's thread uses it.
    worker_->encoder = std::thread([this, process = e.process, exe = e.executable,
                                    args = FFmpegArgumentBuilder::arguments(running), wd, onProgress, id] {
        std::optional<std::string> error;
        bool cancelled = false;
        try {
            process->run(exe, args, wd, onProgress);
        } catch (const FFmpegProcessError& err) {
            cancelled = err.kind() == FFmpegProcessError::Kind::cancelled;
            // A cancel also carries a text; attemptEnded() tests for cancellation before it would
            // show one.
            error = err.errorDescription();
        } catch (const std::exception& err) {
            error = std::string(err.what());
        }
        // The last thing the thread does, so the join in attemptEnded() has next to nothing to
        // wait for.
        toQueue(this, [this, id, error, cancelled] { attemptEnded(id, error, cancelled); });
    });
}

void EncodeQueue::attemptEnded(const platform::Uuid& id, std::optional<std::string> error, bool cancelled) {
    worker_->joinEncoder();
    Worker::Encode& e = *worker_->encode;
    // From here cancel() finds no process to stop.
    e.process.reset();
    std::error_code ec;
    if (!error && !cancelled) {
        try {
            // ffmpeg can end without an error and still have written nothing; that counts as a
            // failure.
            if (!fs::exists(e.temporary, ec))
                throw platform::FileError(MediaText::lookUp("ffmpeg finished but produced no output file."));
            // The only place where the final name comes into being.
            platform::AtomicFile::moveIntoPlace(e.temporary, e.output);
        } catch (const std::exception& moveError) {
            error = std::string(moveError.what());
            e.retried = true;  // the encode itself went well: no retry in software
        }
    }
    // Tested again, since the move above may have set an error after a good encode.
    if (!error) {
        if (EncodeItem* it = find(id)) {
            // Measured under the final name, after the move.
            it->outputBytes = MediaInfo::fileBytesAt(e.output);
            it->progress = 1;
            it->speed.reset();
            it->etaSeconds.reset();
            it->status = EncodeItem::Status::finished;
            changed(id);
        }
    } else if (cancelled) {
        setStatus(EncodeItem::Status::cancelled, id, std::nullopt);
    } else if (!e.retried && e.command.runsOnHardware() && find(id)) {
        // Only a try that ran on the hardware can fail differently in software; any other
        // retry would run the same command again.
        e.retried = true;
        // The retry changes the stored command, so the command shown is the one that really runs.
        e.command.useHardwareDecode = false;
        // A device that failed is not tried again: the retry encodes in software.
        e.command.hardwareEncoder.reset();
        // Returns before the cleanup on purpose: the second try needs the same temporary, note and
        // work folder.
        return attempt(id);
    } else {
        setStatus(EncodeItem::Status::failed, id, error);
    }
    // After a success the file has already moved and there is nothing to remove; after a failure
    // or a cancel this deletes the partial output.
    fs::remove(e.temporary, ec);
    EncodeOutputTemporary::forget(e.note);
    if (e.burnIn) fs::remove_all(e.burnIn->directory, ec);
    // Ends the life of `e`, so it comes after every use of it. command() goes back to building
    // from the current settings.
    worker_->encode.reset();
    step();
}

void EncodeQueue::setStatus(EncodeItem::Status status, const platform::Uuid& id, std::optional<std::string> message) {
    EncodeItem* it = find(id);
    if (!it) return;
    it->status = status;
    // No message clears an old one. The progress reached so far is left as it is.
    it->errorMessage = std::move(message);
    it->speed.reset();
    it->etaSeconds.reset();
    changed(id);
}

void EncodeQueue::applyProgress(EncodeItem& item, const FFmpegProgress& report, double duration) {
    // A report that gives no fraction keeps the last progress, so the bar does not jump back.
    if (const std::optional<double> fraction = report.fraction(duration)) item.progress = *fraction;
    item.speed = report.speed;
    item.etaSeconds = report.remainingSeconds(duration);
}

// ---- cancelling and removing ------------------------------------------------------------

void EncodeQueue::cancel(const platform::Uuid& itemID) {
    if (currentItemID_ == itemID) {
        // Only asks the process to stop. The item's status changes later, in attemptEnded(), once
        // the thread has returned.
        if (worker_->encode && worker_->encode->id == itemID && worker_->encode->process)
            worker_->encode->process->cancel();
        return;
    }
    EncodeItem* it = find(itemID);
    if (it && it->status == EncodeItem::Status::waiting) setStatus(EncodeItem::Status::cancelled, itemID, std::nullopt);
}

void EncodeQueue::cancelAll() {
    // The ids are collected first, because each status change sends signals and a listener may
    // alter the list.
    std::vector<platform::Uuid> waiting;
    for (const auto& i : items_)
        if (i.status == EncodeItem::Status::waiting) waiting.push_back(i.id);
    for (const auto& id : waiting) setStatus(EncodeItem::Status::cancelled, id, std::nullopt);
    // With no item left waiting, the step() that follows the cancelled encode ends the loop.
    if (worker_->encode && worker_->encode->process) worker_->encode->process->cancel();
}

void EncodeQueue::remove(const platform::Uuid& itemID) {
    // The row goes at once while ffmpeg is still stopping. attemptEnded() then finds no item, does
    // not retry and still cleans up the files.
    if (currentItemID_ == itemID) cancel(itemID);
    const auto before = items_.size();
    std::erase_if(items_, [&](const EncodeItem& i) { return i.id == itemID; });
    if (items_.size() != before) emit itemsChanged();
}

void EncodeQueue::clearCompleted() {
    const auto before = items_.size();
    std::erase_if(items_, [](const EncodeItem& i) { return EncodeItem::isEnded(i.status); });
    if (items_.size() != before) emit itemsChanged();
}

// ---- burn-in requests -------------------------------------------------------------------

void EncodeQueue::setBurnIn(std::optional<BurnInRequest> request, const platform::Uuid& itemID) {
    EncodeItem* it = find(itemID);
    if (!it) return;
    // A look already set on the item survives new subtitles; style and font are kept together. A
    // request of none removes the burn-in altogether.
    if (request && it->burnIn && it->burnIn->style) {
        request->style = it->burnIn->style;
        request->styleFontURL = it->burnIn->styleFontURL;
    }
    it->burnIn = std::move(request);
    it->errorMessage.reset();
    changed(itemID);
}

void EncodeQueue::setErrorMessage(const std::string& message, const platform::Uuid& itemID) {
    EncodeItem* it = find(itemID);
    if (!it) return;
    // Changes the text alone; the status stays.
    it->errorMessage = message;
    changed(itemID);
}

void EncodeQueue::editBurnInDocument(const platform::Uuid& itemID,
                                     const std::function<void(SubtitleDocumentModel&)>& edit) {
    EncodeItem* it = find(itemID);
    if (!it || !it->burnIn || !it->burnIn->document) return;
    // In place: a film's document is too big to copy on every keystroke.
    edit(*it->burnIn->document);
    // An encode in flight is not affected: its subtitle file was written when it was prepared.
    it->burnIn->hasUnsavedEdits = true;
    changed(itemID);
}

void EncodeQueue::addBurnInCue(const platform::Uuid& itemID, std::optional<std::int64_t> after) {
    editBurnInDocument(itemID, [after](SubtitleDocumentModel& d) { d.addCue(after); });
}

void EncodeQueue::removeBurnInCues(const platform::Uuid& itemID, const std::unordered_set<platform::Uuid>& ids) {
    // Capturing by reference is enough, since the edit runs before this call returns.
    editBurnInDocument(itemID, [&ids](SubtitleDocumentModel& d) { d.removeCues(ids); });
}

void EncodeQueue::markBurnInSaved(const platform::Uuid& itemID) {
    EncodeItem* it = find(itemID);
    if (!it || !it->burnIn) return;
    it->burnIn->hasUnsavedEdits = false;
    changed(itemID);
}

// ---- the command ------------------------------------------------------------------------

std::optional<FFmpegCommand> EncodeQueue::command(const platform::Uuid& itemID) const {
    const EncodeItem* it = item(itemID);
    if (!it) return std::nullopt;
    // The stored command of the encode in flight, so later changes of the settings do not alter
    // what is shown.
    if (worker_->encode && worker_->encode->id == itemID) return worker_->encode->command;
    // For other items it is a preview from the settings as they are now.
    return commandFor(*it);
}

std::optional<CommandLine> EncodeQueue::commandLine(const platform::Uuid& itemID) const {
    auto c = command(itemID);
    if (!c) return std::nullopt;
    auto rt = runtime();
    if (!rt) return std::nullopt;
    CommandLine line{fs::path(normalized(rt->url)), FFmpegArgumentBuilder::arguments(*c), std::nullopt};
    // Only the encode in flight has a work folder, so only its line names a directory to run in.
    if (worker_->encode && worker_->encode->id == itemID && worker_->encode->burnIn)
        line.workingDirectory = worker_->encode->burnIn->directory;
    return line;
}

std::string EncodeQueue::videoEncoderName(const VideoEncodeSettings& settings,
                                          const std::optional<HardwareVideoEncoder>& hardware) {
    if (!isHardware(settings.encoder)) return "libx264";
    // Without a usable device the "hardware" choice runs x264's fastest preset.
    return hardware ? hardware->name : std::string("libx264 (") + FFmpegArgumentBuilder::kHardwarePreset + ")";
}

std::optional<HardwareVideoEncoder> EncodeQueue::hardwareEncoder() const {
    auto rt = runtime();
    // No runtime means no hardware encoder, and commandFor() then leaves the field empty.
    return rt ? rt->hardwareEncoder() : std::nullopt;
}

}  // namespace tavlen
