#pragma once
// export_video and the life of its job on the application's one exporter: the output name,
// the resolution report, the start (now or behind the running export), progress, cancel and the
// result with the mix's loudness. Main thread only.
#include "Tavlen/ai/bridge/AIJobs.h"
#include "Tavlen/ai/router/AIToolRouter.h"
#include "Tavlen/ai/export/AIExportOptions.h"
#include "Tavlen/export/audio/ExportAudioLevels.h"

#include <QMetaObject>

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace tavlen {

class AIWorkQueue;
class AIWorkspace;
class ExportTimings;
class OpenProjects;
class VideoEditExporter;
class VideoEditProject;
struct TimelineState;

class AIExportTools {
public:
    AIExportTools(OpenProjects& registry, AIJobs& jobs, AIWorkQueue& queue, AIWorkspace& workspace);
    ~AIExportTools();
    void install(AIToolRouter& router);

    // The exporter the jobs run on (the application's shared one unless a test hands another).
    void setExporter(VideoEditExporter* exporter) { exporter_ = exporter; }

    static std::string defaultStem(const VideoEditProject& project);
    // Output files of export jobs that have not ended yet.
    const std::set<std::string>& reservedOutputPaths() const { return reserved_; }
    bool isOccupied(const std::filesystem::path& file) const;

    static mcpkit::JSONValue exportResultJSON(const std::filesystem::path& output, const mcpkit::JSONValue& video,
                                              const std::optional<ExportAudioMixdown::Levels>& levels);
    static mcpkit::JSONValue resolutionReport(const TimelineState& timeline, const mcpkit::JSONValue& output);

    struct ExportRequest;

private:
    void exportVideo(const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done);
    // The export's job, once the arguments are checked and the engine is found; the user agreed
    // to writes in `agreedFolder`.
    void queueExport(const AIToolRouter::Call& call, const AICallContext& context, VideoEditProject& project,
                     const std::filesystem::path& agreedFolder, const AIToolRouter::Done& done);
    std::filesystem::path outputFor(const AIToolArguments& arguments, const VideoEditProject& project,
                                    const AICallContext& context, const std::string& extension);
    void startExport(const std::shared_ptr<ExportRequest>& request);
    void finishExportJob(const std::shared_ptr<ExportRequest>& request);
    void cancelExport(const std::shared_ptr<ExportRequest>& request);
    VideoEditExporter& exporter() const;

    OpenProjects& registry_;
    AIJobs& jobs_;
    AIWorkQueue& queue_;
    AIWorkspace& workspace_;
    VideoEditExporter* exporter_ = nullptr;
    std::set<std::string> reserved_;
    std::map<std::string, QMetaObject::Connection> completionWatchers_;
};

}  // namespace tavlen
