#pragma once
// The exact-frame preview of the Burn In tool: one frame of the video with the subtitles burned
// in by the same ffmpeg, libass, work folder and fonts as the burn-in encode. Requests are
// debounced (250 ms), a newer request kills the ffmpeg of an older one at once, and a request
// made while ffmpeg is still being looked for renders once it is found. Main thread only.
#include "model/timeline/MediaInfo.h"
#include "core/media/FFmpegCommand.h"
#include "core/subtitles/BurnInStyle.h"
#include "core/subtitles/SubtitleCue.h"

#include <QImage>
#include <QObject>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavlen {

class MediaToolchain;

class BurnInPreviewRenderer : public QObject {
    Q_OBJECT
public:
    struct Request {
        std::filesystem::path video;
        MediaInfo info;                // only its display size is read
        std::vector<SubtitleCue> cues;  // the whole document: libass picks what is on screen
        BurnInStyle style;
        std::optional<std::filesystem::path> fontFileURL;
        double timeSeconds = 0;
    };

    // Something in flight that can be stopped: a debounce wait or an ffmpeg run.
    class Task {
    public:
        virtual ~Task() = default;
        virtual void cancel() = 0;
    };
    struct Outcome {
        bool cancelled = false;
        std::optional<std::string> error;  // the failure's description; none on success
    };
    // Starts ffmpeg in `workingDirectory`; `done` is called once, on the main thread.
    using Runner = std::function<std::shared_ptr<Task>(const std::filesystem::path& executable,
                                                       const std::vector<std::string>& arguments,
                                                       const std::filesystem::path& workingDirectory,
                                                       std::function<void(Outcome)> done)>;
    // Calls `fire` on the main thread after the wait unless cancelled first.
    using Delay = std::function<std::shared_ptr<Task>(std::chrono::milliseconds wait, std::function<void()> fire)>;

    struct Services {
        MediaToolchain* toolchain = nullptr;  // default: the shared toolchain
        Runner runner;                        // default: FFmpegProcess on a worker thread
        Delay delay;                          // default: a single-shot timer
        std::optional<std::filesystem::path> workRoot;  // default: the private burn-in root
    };

    static BurnInPreviewRenderer& shared();
    BurnInPreviewRenderer();
    explicit BurnInPreviewRenderer(Services services, QObject* parent = nullptr);
    ~BurnInPreviewRenderer() override;

    const QImage& image() const { return image_; }
    bool isRendering() const { return isRendering_; }
    const std::optional<std::string>& errorMessage() const { return errorMessage_; }
    // The line the tool shows; the renderer itself never reads it.
    int cueIndex() const { return cueIndex_; }
    void setCueIndex(int index);
    // A frame, a reason or a render under way.
    bool hasContent() const { return !image_.isNull() || errorMessage_ || isRendering_; }

    // Drops whatever is waiting or running and renders `request` after the debounce wait.
    void schedule(Request request);
    // Stops everything and clears the frame, the message and the busy flag.
    void cancel();

    // The one-frame job of a request whose work folder is `directory` (its "preview.png").
    static FFmpegCommand command(const Request& request, const std::filesystem::path& directory,
                                 const FFmpegCommand::BurnIn& paths);
    static constexpr std::chrono::milliseconds debounce{250};

signals:
    void imageChanged();
    void isRenderingChanged();
    void errorMessageChanged();
    void cueIndexChanged(int index);

private:
    void render(const Request& request, std::uint64_t generation);
    void finished(std::uint64_t generation, const std::filesystem::path& directory, const Outcome& outcome);
    void stopRun();
    void toolchainSettled();
    void setImage(QImage image);
    void setRendering(bool rendering);
    void setErrorMessage(std::optional<std::string> message);

    Services services_;
    QImage image_;
    bool isRendering_ = false;
    std::optional<std::string> errorMessage_;
    int cueIndex_ = 0;
    std::uint64_t generation_ = 0;
    std::shared_ptr<Task> pendingTask_;
    std::shared_ptr<Task> currentProcess_;
    std::uint64_t currentGeneration_ = 0;
    // Runs that were killed but have not reported their end yet; kept until they do.
    std::vector<std::pair<std::uint64_t, std::shared_ptr<Task>>> ending_;
    // The request that waits for the toolchain's lookup to end.
    std::optional<std::pair<Request, std::uint64_t>> awaitingToolchain_;
};

}  // namespace tavlen
