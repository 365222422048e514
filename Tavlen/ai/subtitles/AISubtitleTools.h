#pragma once
// The AI's subtitle tools: generate_subtitles and translate_subtitles (jobs in the
// transcription and translation lanes of the AI work queue), get_subtitles, edit_subtitles
// (one undoable step) and export_subtitles (SRT or WebVTT files, never over an existing file).
// Main thread only.
#include "Tavlen/ai/router/AIToolRouter.h"
#include "Tavlen/ai/subtitles/AISubtitleStyleChange.h"

#include <QMetaObject>
#include <QObject>

#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {

class AIJobs;
class AISession;
class AIWorkQueue;
class AIWorkspace;
class OpenProjects;
class VideoEditProject;
struct TimelineState;

// The failure text of a transcription: the instruction to name the spoken language when it
// could not be told, else `otherwise`.
std::string unknownLanguageMessage(std::exception_ptr failure, const std::string& otherwise, const std::string& tool);

class AISubtitleTools {
public:
    AISubtitleTools(OpenProjects& registry, AIJobs& jobs, AIWorkQueue& queue, AIWorkspace& workspace, AISession& session);
    ~AISubtitleTools();

    void install(AIToolRouter& router);

    // The max_lines argument: 1 or 2, nothing when absent; throws AIToolError otherwise.
    static std::optional<int> maxLines(const AIToolArguments& arguments);
    // The identifier of the installed translation language that the text names (maximal form),
    // among the targets of `source` when one is given; throws AIToolError naming those there are.
    static std::string translationTarget(const std::string& requested, const std::optional<std::string>& source);
    // The answer that starts a job: running, or queued at its place in the lane.
    static mcpkit::JSONValue jobAnswer(const std::string& jobID, std::optional<int> queuePlace = std::nullopt);
    // The look of a project's subtitles when it has none of its own.
    static const BurnInStyle& pageStyle();
    // The body of get_subtitles on a copy of a timeline.
    static mcpkit::JSONValue subtitlesJSON(const AIToolArguments& arguments, const TimelineState& state,
                                           const BurnInStyle& pageStyle);
    // get_subtitles' per-track limit: 300 unless given, within 1...2000.
    static int lineLimit(std::optional<std::int64_t> given);

private:
    using Done = AIToolRouter::Done;
    using Call = AIToolRouter::Call;
    void generateSubtitles(const Call& call, const AICallContext& context, Done done);
    void translateSubtitles(const Call& call, const AICallContext& context, Done done);
    void getSubtitles(const Call& call, const AICallContext& context, Done done);
    void editSubtitles(const Call& call, const AICallContext& context, Done done);
    void applySubtitleEdits(const AIToolArguments& arguments, const std::optional<AISubtitleStyleChange>& style,
                            const AICallContext& context, Done done);
    void exportSubtitles(const Call& call, const AICallContext& context, Done done);

    struct Generation;
    void startTranscription(const std::shared_ptr<Generation>& run);
    void followTranscription(const std::shared_ptr<Generation>& run);
    void endSubscription(const std::string& jobID);

    VideoEditProject& projectOf(const AICallContext& context);

    OpenProjects& registry_;
    AIJobs& jobs_;
    AIWorkQueue& queue_;
    AIWorkspace& workspace_;
    AISession& session_;
    // The receiver of the transcription task's signals and of the font catalogue's answer.
    QObject anchor_;
    std::map<std::string, QMetaObject::Connection> stageSubscriptions_;
};

}  // namespace tavlen
