#pragma once
// A list of ffmpeg jobs run one at a time: compressing and converting videos, or burning
// subtitles into them. Lives on the main thread; probes and ffmpeg children run on threads
// the queue owns, so destroying it stops its child and waits for it.
#include "Tavlen/tools/EncodeItem.h"
#include "Tavlen/tools/EncodeQueueSettings.h"
#include "core/media/CommandLine.h"
#include "core/media/HardwareEncoders.h"
#include "core/media/FFmpegProgress.h"

#include <QObject>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace tavlen {

struct FFmpegRuntime;

class EncodeQueue : public QObject {
    Q_OBJECT
public:
    using PreparedBurnIn = tavlen::PreparedBurnIn;
    using StorageKeys = EncodeQueueStorageKeys;
    // The ffmpeg the queue runs; none when no ffmpeg was found (yet).
    using RuntimeLookup = std::function<std::optional<FFmpegRuntime>()>;

    // Restores the stored settings from the application's settings when `keys` are given.
    EncodeQueue(std::string outputSuffix, bool requiresSubtitles, std::optional<StorageKeys> keys,
                QObject* parent = nullptr);
    // Stops the running child and waits for it and for the probes; leaves no ffmpeg behind.
    ~EncodeQueue() override;

    // The application's two queues, made on first use and kept for the whole run.
    static EncodeQueue& compress();
    static EncodeQueue& burnIn();

    // ---- state --------------------------------------------------------------------------
    const std::vector<EncodeItem>& items() const { return items_; }
    const EncodeItem* item(const platform::Uuid& id) const;
    bool isRunning() const { return isRunning_; }
    const std::optional<std::filesystem::path>& outputDirectory() const { return outputDirectory_; }
    void setOutputDirectory(std::optional<std::filesystem::path> folder);
    const VideoEncodeSettings& settings() const { return settings_; }
    void setSettings(const VideoEncodeSettings& settings);
    const BurnInStyle& burnInStyle() const { return burnInStyle_; }
    void setBurnInStyle(const BurnInStyle& style);
    const std::optional<std::filesystem::path>& burnInFontURL() const { return burnInFontURL_; }
    void setBurnInFontURL(std::optional<std::filesystem::path> font);
    bool attachSoftSubtitleTrack() const { return attachSoftSubtitleTrack_; }
    void setAttachSoftSubtitleTrack(bool on);
    const std::string& outputSuffix() const { return outputSuffix_; }
    bool requiresSubtitles() const { return requiresSubtitles_; }
    const std::optional<platform::Uuid>& currentItemID() const { return currentItemID_; }
    // Why the run loop last stopped before its work was done ("ffmpeg was not found …");
    // cleared when a run starts.
    const std::optional<std::string>& stopMessage() const { return stopMessage_; }

    // ---- operations ---------------------------------------------------------------------
    // One waiting item per new input (an input with an active item is skipped), each probed
    // at once; does not start encoding.
    void enqueue(const std::vector<std::filesystem::path>& inputs, std::optional<BurnInRequest> burnIn = std::nullopt);
    // A tool's own item (waiting, with its own output and settings); its output is reserved.
    void append(EncodeItem item);
    bool canStart() const;
    int pendingCount() const;
    // Starts the run loop when canStart() holds.
    void startIfIdle();
    // The run loop: encodes waiting items one after another until none waits. Returns at once
    // (the loop goes on through the event loop); does nothing while it runs already.
    void run();
    // Reads the input's media facts into a waiting item, or fails it.
    void probe(const platform::Uuid& itemID);
    void cancel(const platform::Uuid& itemID);
    void cancelAll();
    void remove(const platform::Uuid& itemID);
    void clearCompleted();
    // The output an input gets now: never the input, a file on disk, nor an output another
    // active item of this queue will write.
    std::filesystem::path outputURL(const std::filesystem::path& input) const;
    void refreshPendingOutputURLs();

    // ---- burn-in requests ---------------------------------------------------------------
    void setBurnIn(std::optional<BurnInRequest> request, const platform::Uuid& itemID);
    void setErrorMessage(const std::string& message, const platform::Uuid& itemID);
    void addBurnInCue(const platform::Uuid& itemID, std::optional<std::int64_t> after);
    void editBurnInDocument(const platform::Uuid& itemID, const std::function<void(SubtitleDocumentModel&)>& edit);
    void removeBurnInCues(const platform::Uuid& itemID, const std::unordered_set<platform::Uuid>& ids);
    void markBurnInSaved(const platform::Uuid& itemID);

    // ---- the command ---------------------------------------------------------------------
    // The ffmpeg job the item runs (or ran) with the settings it gets; the burn-in names are
    // relative to its work folder.
    std::optional<FFmpegCommand> command(const platform::Uuid& itemID) const;
    // That job as the command line ffmpeg really receives: the resolved executable, absolute
    // "file:" paths of the real input and output. None without an ffmpeg or an item.
    std::optional<CommandLine> commandLine(const platform::Uuid& itemID) const;
    // The video encoder the settings really run ("libx264", "h264_vaapi"); `hardware` is the
    // hardware encoder the job or the queue has, when any.
    static std::string videoEncoderName(const VideoEncodeSettings& settings,
                                        const std::optional<HardwareVideoEncoder>& hardware = std::nullopt);
    // The hardware encoder the "hardware" choice runs on with the current ffmpeg, when one can.
    std::optional<HardwareVideoEncoder> hardwareEncoder() const;

    // The ffmpeg in use; by default the application's media toolchain.
    void setRuntimeLookup(RuntimeLookup lookup);
    std::optional<FFmpegRuntime> runtime() const;

    // Progress arithmetic of one report, for the item's progress, speed and remaining time.
    static void applyProgress(EncodeItem& item, const FFmpegProgress& report, double duration);

signals:
    // Any change of `items` (added, removed, or any field of one item).
    void itemsChanged();
    // One item changed in place; `row` is its position at the time of the signal.
    void itemUpdated(int row);
    void isRunningChanged();
    void outputDirectoryChanged();
    void settingsChanged();
    void burnInStyleChanged();
    void burnInFontURLChanged();
    void attachSoftSubtitleTrackChanged();
    void stopMessageChanged();

private:
    struct Worker;
    int indexOf(const platform::Uuid& id) const;
    EncodeItem* find(const platform::Uuid& id);
    void changed(const platform::Uuid& id);
    void setRunning(bool on);
    void setStopMessage(std::optional<std::string> message);
    void setStatus(EncodeItem::Status status, const platform::Uuid& id, std::optional<std::string> message);
    void step();
    void process(const platform::Uuid& id);
    void probed(const platform::Uuid& id, const std::optional<MediaInfo>& info, const std::string& error);
    void encode(const platform::Uuid& id);
    void attempt(const platform::Uuid& id);
    void attemptEnded(const platform::Uuid& id, std::optional<std::string> error, bool cancelled);
    void finishItem(const platform::Uuid& id);
    FFmpegCommand commandFor(const EncodeItem& item) const;
    std::unordered_set<std::string> reservedOutputs(const platform::Uuid* except) const;

    std::vector<EncodeItem> items_;
    bool isRunning_ = false;
    std::optional<std::filesystem::path> outputDirectory_;
    VideoEncodeSettings settings_;
    BurnInStyle burnInStyle_ = BurnInStyle::defaultStyle();
    std::optional<std::filesystem::path> burnInFontURL_;
    bool attachSoftSubtitleTrack_ = false;
    std::string outputSuffix_;
    bool requiresSubtitles_ = false;
    std::optional<platform::Uuid> currentItemID_;
    std::optional<std::string> stopMessage_;
    RuntimeLookup runtimeLookup_;
    std::unique_ptr<Worker> worker_;
};

}  // namespace tavlen
