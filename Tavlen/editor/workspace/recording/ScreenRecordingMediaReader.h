#pragma once
// The project's reads of a landed recording, answered by the recorder's backend.
#include "Tavlen/editor/controller/EditCommandServices.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingBackend.h"
#include "core/media/FileURL.h"

namespace tavlen {

class RecorderMediaReader final : public RecordingMediaReader {
public:
    explicit RecorderMediaReader(ScreenRecordingBackend& backend) : backend_(backend) {}
    // The landing names its files by their file URLs, as the clips keep them; the backend reads paths.
    std::optional<MediaInfo> probe(const std::string& file) override { return backend_.probe(path(file)); }
    std::optional<double> audioDuration(const std::string& file) override {
        return backend_.audioTrackDuration(path(file));
    }
    bool fileExists(const std::string& file) override { return backend_.fileExists(path(file)); }

private:
    static std::string path(const std::string& file) {
        if (auto p = FileURL::toPath(file)) return p->string();
        return file;
    }
    ScreenRecordingBackend& backend_;
};

}  // namespace tavlen
