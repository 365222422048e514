#pragma once
// The application's one exporter: it carries one export at a time from plan to finished file
// and publishes where it stands (busy flag, progress, message, finished file, levels, whose
// export it is). Lives on the main thread; the plan and ffmpeg run on its own worker, which
// it cancels and joins.
#include "Tavlen/export/audio/ExportAudioLevels.h"
#include "Tavlen/export/plan/ExportRequest.h"
#include "Tavlen/export/plan/ExportTimings.h"
#include "Tavlen/media/read/ExportCancellationToken.h"
#include "Tavlen/media/ffmpeg/FFmpegRuntime.h"

#include <QObject>
#include <QString>

#include <cstdint>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class QSettings;

namespace tavlen {

class FFmpegProcess;
// Held behind a pointer so the encode settings stay out of this header.
struct VideoEncodeSettings;

class VideoEditExporter : public QObject {
    Q_OBJECT
public:
    struct Owner {
        long long generation = 0;
        std::string name;
        friend bool operator==(const Owner&, const Owner&) = default;
    };
    struct TitleOverride {
        long long generation = 0;
        std::string title;
    };
    using Request = ExportRequest;

    // The instance of the application, made on first use on the main thread.
    static VideoEditExporter& shared();

    // `settingsFile`: an INI file of its own (tests); empty: the application's settings.
    explicit VideoEditExporter(const QString& settingsFile = {}, QObject* parent = nullptr);
    ~VideoEditExporter() override;

    bool isExporting() const { return isExporting_; }
    double progress() const { return progress_; }
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    const std::optional<std::filesystem::path>& finishedURL() const { return finishedURL_; }
    const std::optional<ExportAudioMixdown::Levels>& finishedAudioLevels() const { return finishedAudioLevels_; }
    const std::optional<Owner>& owner() const { return owner_; }
    const VideoEncodeSettings& settings() const;
    void setSettings(const VideoEncodeSettings& settings);
    const std::optional<std::filesystem::path>& exportFolder() const { return exportFolder_; }
    void setExportFolder(const std::optional<std::filesystem::path>& folder);
    std::optional<std::filesystem::path> usableExportFolder() const;
    bool advancedSettingsAreDefault() const;
    void resetAdvancedSettings();

    std::optional<TitleOverride> titleOverride;
    // The phase timer of the current or last export.
    std::shared_ptr<ExportTimings> timings() const { return timings_; }
    // The work folder of the running export, once its plan exists.
    std::optional<std::filesystem::path> workspace() const;

    // The starter: does nothing when an export runs; otherwise takes `owner`, checks the
    // runtime (a message when there is none) and starts the run. `timings` may come from a
    // caller that timed a wait before (the AI queue); none makes a new one.
    void start(const Owner& owner, const std::optional<FFmpegRuntime>& runtime, Request request,
               std::shared_ptr<ExportTimings> timings = nullptr);
    // Stops the running export: the plan through the token, the encode by ending ffmpeg.
    void cancel();

signals:
    void isExportingChanged(bool exporting);
    void progressChanged(double progress);
    void errorMessageChanged();
    void finishedURLChanged();
    void finishedAudioLevelsChanged();
    void ownerChanged();
    void settingsChanged();
    void exportFolderChanged();
    // The phase the run moved to ("preparation", "audio_processing", "video_encode" ...).
    void phaseChanged(const QString& phase);

private:
    struct Outcome;
    void run(Request request, FFmpegRuntime runtime, ExportCancellation token, std::shared_ptr<ExportTimings> timings,
             std::uint64_t generation);
    void finishRun(const Outcome& outcome, std::uint64_t generation);
    void setProgress(double value);
    void setErrorMessage(std::optional<std::string> message);
    void setFinishedURL(std::optional<std::filesystem::path> url);
    void setFinishedAudioLevels(std::optional<ExportAudioMixdown::Levels> levels);
    void setExporting(bool exporting);
    void saveSettings();
    void saveExportFolder();
    void joinWorker();

    std::unique_ptr<QSettings> store_;
    bool isExporting_ = false;
    double progress_ = 0;
    std::optional<std::string> errorMessage_;
    std::optional<std::filesystem::path> finishedURL_;
    std::optional<ExportAudioMixdown::Levels> finishedAudioLevels_;
    std::optional<Owner> owner_;
    std::unique_ptr<VideoEncodeSettings> settings_;
    std::optional<std::filesystem::path> exportFolder_;
    std::shared_ptr<ExportTimings> timings_;
    ExportCancellation cancellationToken_;

    mutable std::mutex lock_;  // guards the two below, which the worker sets
    std::shared_ptr<FFmpegProcess> process_;
    std::optional<std::filesystem::path> workspace_;

    std::thread worker_;
    std::uint64_t runGeneration_ = 0;
    double totalDuration_ = 0;
};

}  // namespace tavlen
