#pragma once
// The project's reads of a landed recording, answered by the recorder's backend.
#include "Tavlen/editor/controller/EditCommandServices.h"
#include "Tavlen/editor/workspace/recording/ScreenRecordingBackend.h"

namespace tavlen {

class RecorderMediaReader final : public RecordingMediaReader {
public:
    explicit RecorderMediaReader(ScreenRecordingBackend& backend) : backend_(backend) {}
    std::optional<MediaInfo> probe(const std::string& file) override { return backend_.probe(file); }
    std::optional<double> audioDuration(const std::string& file) override { return backend_.audioTrackDuration(file); }
    bool fileExists(const std::string& file) override { return backend_.fileExists(file); }

private:
    ScreenRecordingBackend& backend_;
};

}  // namespace tavlen
