#pragma once
// The recorder's machine on this system: the X display's content, the recording writer and the
// capture engine of the capture module, the output volume, the recording probes, the file commit
// and logind's sleep inhibitor.
#include "Tavlen/editor/workspace/recording/ScreenRecordingBackend.h"
#include "core/recording/ScreenRecordingManifestStore.h"

#include <filesystem>
#include <optional>

namespace tavlen {

class SystemScreenRecordingBackend final : public ScreenRecordingBackend {
public:
    // `store`: the manifest file the commit persists its stages to; `ffmpeg`: the probe's fallback.
    SystemScreenRecordingBackend(ScreenRecordingManifestStore store, std::optional<std::filesystem::path> ffmpeg);

    std::unique_ptr<ScreenRecordingWriterSession> makeWriter(const std::string& movURL,
                                                             const std::optional<std::string>& micURL,
                                                             ProjectFrameRate frameRate, bool capturesSystemAudio,
                                                             int width, int height) override;
    std::unique_ptr<ScreenRecordingEngineSession> makeEngine(ScreenRecordingWriterSession& writer,
                                                             const platform::Uuid& sessionID) override;
    std::optional<ScreenRecordingCoordinateMapper::DisplayGeometry> displayGeometry(
        std::optional<std::uint32_t> displayID) override;
    std::optional<ScreenSize> windowContentPixelSize(const platform::capture::CaptureContentFilter& filter) override;
    platform::capture::CaptureContentFilter displayFilter(std::uint32_t displayID,
                                                          std::uint32_t excludedWindow) override;
    bool isWritableFolder(const std::string& folder) override;
    std::optional<std::int64_t> availableCapacity(const std::string& folder) override;
    std::optional<MediaInfo> probe(const std::string& file) override;
    std::optional<double> audioTrackDuration(const std::string& file) override;
    bool fileExists(const std::string& file) override;
    std::optional<ScreenRecordingFileIdentity> fileIdentity(const std::string& file) override;
    bool removeFile(const std::string& file) override;
    Committed commit(const ScreenRecordingRequest& request, const ScreenRecordingManifest& manifest,
                     bool includesMicrophone, const std::optional<ScreenRecordingFileIdentity>& agreedTarget,
                     const std::function<void(const ScreenRecordingManifest&)>& persisted) override;
    std::unique_ptr<ScreenRecordingSleepHold> holdSleep() override;

private:
    ScreenRecordingManifestStore store_;
    std::optional<std::filesystem::path> ffmpeg_;
};

}  // namespace tavlen
