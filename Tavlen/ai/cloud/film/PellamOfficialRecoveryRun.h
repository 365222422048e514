#pragma once
// The AI job that recovers an official operation from its receipt when its key is repeated: it
// reuses the saved output while it is intact, else follows the original server job and downloads
// its result to the name the receipt reserved. It never posts, reserves or refunds anything, and
// never writes over a file the receipt does not name. Main thread.
#include "Tavlen/ai/bridge/AIJobs.h"
#include "Tavlen/ai/router/AIToolResult.h"

#include <QPointer>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace tavlen {

class PellamMediaStatus;
class PellamOfficialRecovery;
struct PellamOfficialServices;
class VideoEditProject;

class PellamOfficialRecoveryRun : public std::enable_shared_from_this<PellamOfficialRecoveryRun> {
public:
    static std::shared_ptr<PellamOfficialRecoveryRun> make(PellamOfficialServices& services,
                                                           std::shared_ptr<PellamOfficialRecovery> recovery,
                                                           std::string key, VideoEditProject& project);
    ~PellamOfficialRecoveryRun();
    PellamOfficialRecoveryRun(const PellamOfficialRecoveryRun&) = delete;
    PellamOfficialRecoveryRun& operator=(const PellamOfficialRecoveryRun&) = delete;

    // Registers the AI job "generate-N" (project, session and stop condition of `context`),
    // publishes the status, starts the recovery and answers "recovering".
    AIToolResult start(const std::optional<AICallContext>& context);

    static constexpr const char* reusedText = "Recovered the existing original output; nothing was generated again.";
    static constexpr const char* recoveredText = "Recovered the original output without another generation.";
    static constexpr const char* changedOutputText =
        "The recorded output is missing or changed. Its original server result is retained below; Orvik will not "
        "overwrite another file or submit again.";
    static constexpr const char* unknownJobText =
        "The original server job id is unknown; no paid request can be repeated.";
    static constexpr const char* noOutputText = "The original operation has no recoverable output yet.";

private:
    PellamOfficialRecoveryRun(PellamOfficialServices& services, std::shared_ptr<PellamOfficialRecovery> recovery,
                              std::string key, VideoEditProject& project);
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace tavlen
