/*
 * Carries one video export at a time from request to finished file, and keeps the encode settings
 * and the export folder in an INI store. start() resets the published state and launches the
 * worker; run() plans, encodes into a temporary file, moves it into place, clears the work folder
 * and posts finishRun(), which publishes the outcome. The mutex covers the process and the work
 * folder, which both threads reach. Cancelling goes through the token as well as the process, so
 * it takes hold whether the plan or the encode is under way.
 */
#include "Tavlen/export/VideoEditExporter.h"

#include "model/project/Localized.h"
#include "Tavlen/export/plan/ExportPlanStart.h"
#include "Tavlen/export/plan/ExportPlanError.h"
#include "Tavlen/media/composition/AnimatedClipPrerenderer.h"
#include "Tavlen/media/ffmpeg/FFmpegProcess.h"
#include "Tavlen/media/read/BackgroundReadHold.h"
#include "Tavlen/media/read/MainThread.h"
#include "core/media/VideoEncodeSettings.h"
#include "platform/system/AtomicFile.h"
#include "platform/system/ThreadName.h"

#include <QPointer>
#include <QSettings>


#include <algorithm>
#include <cmath>

namespace tavlen {
namespace {
constexpr const char* kSettingsKey = "videoEditExportSettings";
constexpr const char* kFolderKey = "videoEditExportFolder";
namespace fs = std::filesystem;
}  // namespace

// What the worker hands to finishRun(). A cancelled run carries no error, so that it ends without
// a message.
struct VideoEditExporter::Outcome {
    bool success = false;
    bool cancelled = false;
    std::optional<std::string> error;
    fs::path output;
};

VideoEditExporter& VideoEditExporter::shared() {
    static auto* instance = new VideoEditExporter();  // lives as long as the process
    return *instance;
}

VideoEditExporter::VideoEditExporter(const QString& settingsFile, QObject* parent) : QObject(parent) {
    // The application's one settings store (INI); a bare QSettings would be a native-format file of its own.
    store_ = settingsFile.isEmpty()
                 ? std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "Tavlen", "Orvik")
                 : std::make_unique<QSettings>(settingsFile, QSettings::IniFormat);
    const QVariant saved = store_->value(kSettingsKey);
    settings_ = std::make_unique<VideoEncodeSettings>(VideoEncodeSettings::defaults());
    // A value that does not parse or convert falls back to the defaults as a whole, so half-read
    // settings are never used.
    if (saved.isValid()) {
        const QByteArray bytes = saved.toByteArray();
        try {
            *settings_ = VideoEncodeSettings::fromJson(
                nlohmann::ordered_json::parse(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()))));
        } catch (const std::exception&) {
            *settings_ = VideoEncodeSettings::defaults();
        }
    }
    // The folder is taken without asking whether it exists; usableExportFolder() asks at the
    // moment of use.
    const QVariant folder = store_->value(kFolderKey);
    if (folder.isValid() && folder.typeId() == QMetaType::QString && !folder.toString().isEmpty())
        exportFolder_ = fs::path(folder.toString().toStdString());
    saveExportFolder();  // a stored value that is not text goes
}

// The cancel comes first so that the join does not wait for a whole encode. The join is needed
// because the worker uses members through `this`, and destroying a joinable std::thread ends the
// program.
VideoEditExporter::~VideoEditExporter() {
    cancel();
    joinWorker();
}

void VideoEditExporter::joinWorker() {
    if (worker_.joinable()) worker_.join();
}

const VideoEncodeSettings& VideoEditExporter::settings() const { return *settings_; }

void VideoEditExporter::setSettings(const VideoEncodeSettings& settings) {
    // Equal settings cause neither a write nor a signal, so a listener may set the same value
    // again without a loop.
    if (settings == *settings_) return;
    *settings_ = settings;
    saveSettings();
    emit settingsChanged();
}

void VideoEditExporter::setExportFolder(const std::optional<fs::path>& folder) {
    if (folder == exportFolder_) return;
    exportFolder_ = folder;
    saveExportFolder();
    emit exportFolderChanged();
}

void VideoEditExporter::saveSettings() {
    try {
        // The JSON text is built before setValue runs, so a throw from dump() leaves the stored
        // value as it was.
        store_->setValue(kSettingsKey, QByteArray::fromStdString(settings_->toJson().dump()));
        store_->sync();
    } catch (const std::exception&) {
        // Not encodable: nothing is written, the value in memory stays.
    }
}

void VideoEditExporter::saveExportFolder() {
    if (exportFolder_) store_->setValue(kFolderKey, QString::fromStdString(exportFolder_->string()));
    else store_->remove(kFolderKey);
    store_->sync();
}

std::optional<fs::path> VideoEditExporter::usableExportFolder() const {
    // The error code keeps an unreachable folder from throwing. The choice itself stays stored, so
    // a folder that comes back is usable again.
    std::error_code ec;
    if (exportFolder_ && fs::is_directory(*exportFolder_, ec)) return exportFolder_;
    return std::nullopt;
}

bool VideoEditExporter::advancedSettingsAreDefault() const {
    VideoEncodeSettings d = VideoEncodeSettings::defaults();
    // The resolution is copied over before comparing, so it never counts as a changed advanced
    // setting.
    d.resolution = settings_->resolution;
    return d == *settings_;
}

void VideoEditExporter::resetAdvancedSettings() {
    VideoEncodeSettings d = VideoEncodeSettings::defaults();
    d.resolution = settings_->resolution;
    setSettings(d);
}

std::optional<fs::path> VideoEditExporter::workspace() const {
    std::lock_guard guard(lock_);
    return workspace_;
}

// This setter and the four after it signal only a real change, and store the value first so that
// listeners read the new one.
void VideoEditExporter::setProgress(double value) {
    if (value == progress_) return;
    progress_ = value;
    emit progressChanged(value);
}
void VideoEditExporter::setErrorMessage(std::optional<std::string> message) {
    if (message == errorMessage_) return;
    errorMessage_ = std::move(message);
    emit errorMessageChanged();
}
void VideoEditExporter::setFinishedURL(std::optional<fs::path> url) {
    if (url == finishedURL_) return;
    finishedURL_ = std::move(url);
    emit finishedURLChanged();
}
void VideoEditExporter::setFinishedAudioLevels(std::optional<ExportAudioMixdown::Levels> levels) {
    if (levels == finishedAudioLevels_) return;
    finishedAudioLevels_ = std::move(levels);
    emit finishedAudioLevelsChanged();
}
void VideoEditExporter::setExporting(bool exporting) {
    if (exporting == isExporting_) return;
    isExporting_ = exporting;
    emit isExportingChanged(exporting);
}

void VideoEditExporter::start(const Owner& owner, const std::optional<FFmpegRuntime>& runtime, Request request,
                              std::shared_ptr<ExportTimings> timings) {
    // A busy exporter returns before the owner is touched, so the running export keeps its owner.
    if (isExporting_) return;
    if (owner_ != owner) {
        owner_ = owner;
        emit ownerChanged();
    }
    // By now the owner has changed, but a finished file from the last run is still published
    // beside the message.
    if (!runtime) {
        setErrorMessage(localized("The video engine is not ready yet."));
        return;
    }
    timings_ = timings ? std::move(timings) : std::make_shared<ExportTimings>();
    timings_->mark("preparation");
    setErrorMessage(std::nullopt);
    setFinishedURL(std::nullopt);
    setFinishedAudioLevels(std::nullopt);
    setProgress(0);
    setExporting(true);
    // Each run has a token of its own, so cancelling an earlier run cannot reach this one.
    cancellationToken_ = std::make_shared<ExportCancellationToken>();
    joinWorker();  // the last run's worker has posted its end already
    // The number travels with the worker, and finishRun() drops a result whose number is no longer
    // the current one.
    const std::uint64_t generation = ++runGeneration_;
    worker_ = std::thread([this, request = std::move(request), rt = *runtime, token = cancellationToken_,
                           t = timings_, generation]() mutable {
        platform::nameCurrentThread("Tavlen.Export");
        run(std::move(request), std::move(rt), std::move(token), std::move(t), generation);
    });
}

void VideoEditExporter::cancel() {
    // The token is set before the process is looked up, while run() stores the process before it
    // reads the token. Whichever side comes first, one of them sees the other, so a cancel between
    // plan and encode is not lost.
    if (cancellationToken_) cancellationToken_->cancel();
    std::shared_ptr<FFmpegProcess> process;
    {
        // The lock is held just long enough to copy the pointer; the copy keeps the process alive
        // while it is cancelled outside the lock.
        std::lock_guard guard(lock_);
        process = process_;
    }
    if (process) process->cancel();
}

// On the worker. Every published change goes back to the main thread.
void VideoEditExporter::run(Request request, FFmpegRuntime runtime, ExportCancellation token,
                            std::shared_ptr<ExportTimings> timings, std::uint64_t generation) {
    // The background reads that only speed up later previews wait until the export is done.
    const BackgroundReadHold::Scope holdingBackgroundReads;
    QPointer<VideoEditExporter> self(this);
    // The timing is marked at once on the worker, and only the signal is posted, so a busy main
    // thread does not distort the measured phases.
    auto phase = [this, timings](const std::string& name) {
        timings->mark(name);
        MainThread::post(this, [this, name] { emit phaseChanged(QString::fromStdString(name)); });
    };
    Outcome outcome;
    outcome.output = request.output;
    std::optional<VideoEditExportGraph::Plan> plan;
    try {
        plan = planExport(request, token, phase);
        {
            std::lock_guard guard(lock_);
            workspace_ = plan->workspace;
        }
        MainThread::post(this, [this, levels = plan->audioLevels, total = plan->totalDuration] {
            totalDuration_ = total;
            setFinishedAudioLevels(levels);
        });
        token->throwIfCancelled();
        auto process = std::make_shared<FFmpegProcess>();
        {
            std::lock_guard guard(lock_);
            process_ = process;
        }
        // A cancel() that ran before the process was stored found nothing to stop; its token shows
        // it here.
        if (token->isCancelled()) process->cancel();
        phase("video_encode");
        const double total = plan->totalDuration;
        process->run(runtime.url, plan->arguments, plan->workspace, [self, total](const FFmpegProgress& p) {
            // Progress without a usable fraction leaves the bar where it is.
            const std::optional<double> fraction = p.fraction(total);
            if (self && fraction) self->setProgress(*fraction);
        });
        // Last chance to cancel: past this point the file is moved to its target.
        token->throwIfCancelled();
        phase("finalize");
        std::error_code ec;
        if (!fs::exists(plan->tempOutput, ec))
            throw VideoEditExportGraph::PlanError(localized("ffmpeg finished but produced no output file."));
        // The encode wrote to the plan's temporary file, so a failure or cancel before this step
        // has not replaced the requested output with a partial file.
        platform::AtomicFile::moveIntoPlace(plan->tempOutput, request.output);
        outcome.success = true;
    } catch (const ExportCancelledError&) {
        outcome.cancelled = true;
    } catch (const FFmpegProcessError& e) {
        // The runner's own description: ffmpeg's last lines where it wrote any, else the exit
        // code.
        if (e.kind() == FFmpegProcessError::Kind::cancelled) {
            outcome.cancelled = true;
        } else {
            outcome.error = e.errorDescription();
        }
    } catch (const AnimatedClipPrerenderer::PrerenderError& e) {
        outcome.error = e.message;
    } catch (const std::exception& e) {
        outcome.error = e.what();
    }
    // Failures and cancels arrive here too, having skipped the call inside the try block.
    phase("finalize");
    std::optional<fs::path> workspace;
    {
        // Both are withdrawn under the lock before the folder is deleted, so workspace() does not
        // hand out a path that is being removed.
        std::lock_guard guard(lock_);
        workspace = workspace_;
        workspace_.reset();
        process_.reset();
    }
    if (workspace) {
        // A failed clean-up is ignored, because the outcome of the export is already settled.
        std::error_code ignored;
        fs::remove_all(*workspace, ignored);
    }
    timings->finish();
    MainThread::post(this, [this, outcome, generation] { finishRun(outcome, generation); });
}

void VideoEditExporter::finishRun(const Outcome& outcome, std::uint64_t generation) {
    if (generation != runGeneration_) return;
    if (outcome.success) {
        // The last progress from ffmpeg may lie below 1, so success sets the full value itself.
        setProgress(1);
        setFinishedURL(outcome.output);
    } else if (!outcome.cancelled && outcome.error) {
        setErrorMessage(outcome.error);
    }
    cancellationToken_.reset();
    // Comes last, so that a listener to isExportingChanged already finds the finished file or the
    // message in place.
    setExporting(false);
}

}  // namespace tavlen
