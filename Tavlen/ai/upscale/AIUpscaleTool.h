#pragma once
// upscale_clip: the clip and argument checks, the tier and target, the price, the daily budget,
// the user's approval (a confirmation token or a project approval), the reservation and the
// start of the cloud upscale that the AI follows with get_job. Main thread only; the key, the
// catalogue and the price are waited for without blocking it.
#include "Tavlen/ai/router/AIToolRouter.h"
#include "Tavlen/ai/upscale/AIUpscaleCompletion.h"
#include "Tavlen/ai/upscale/PellamAccount.h"
#include "Tavlen/ai/upscale/PellamBudget.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {

class AIAccessStore;
class AIConfirmations;
class AIJobs;
class AILeftUpscales;
class AIProjectSessions;
class AIRounds;
class AISession;
class AIWorkspace;
class OpenProjects;
class UpscaleJobList;

// The cloud account, the daily budget, the tiers and rows of the catalogue, and the
// application's one list of upscale jobs an upscale runs on. All outlive the tool.
struct AIUpscaleCloud {
    PellamAccount& account;
    PellamBudget& budget;
    UpscalePipeline& pipeline;
    UpscaleJobList& jobs;
};

class AIUpscaleTool {
public:
    AIUpscaleTool(OpenProjects& registry, AISession& session, AIWorkspace& workspace, AIJobs& jobs,
                  AIProjectSessions& sessions, AIAccessStore& access, AIConfirmations& confirmations);
    ~AIUpscaleTool();

    void install(AIToolRouter& router);
    void setRounds(AIRounds* rounds) { rounds_ = rounds; }
    // Without a cloud (a bridge made without the application's account) there is no key: every
    // call is refused so, reserving and changing nothing. With one, the upscales a quit left at
    // the service are shown in the cloud task list and as AI jobs.
    void setCloud(std::optional<AIUpscaleCloud> cloud);

    void run(const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done);

    // Throws "<file name> is already being upscaled; …" while a listed job for the file runs.
    static void checkNoRunningUpscale(const UpscaleJobList& jobs, const std::string& originalURL);
    // The tier the call asked for, else the preferred one for the target; throws when none fits.
    static UpscaleTier chooseUpscaleTier(const std::optional<std::string>& argument, const std::vector<UpscaleTier>& tiers,
                                         UpscaleTarget target);
    // The short side to reach when the call names none: the last of 1080, 1440, 2160 (up to the
    // canvas's short side) that enlarges the source, else 1080.
    static UpscaleTarget defaultTarget(const MediaInfo& original, int canvasShortSide);
    // "1920×1080", each side rounded halves away from zero.
    static std::string formatPixelSize(double width, double height);
    // The file's path, device, inode, size and modification time; throws AIToolError when they
    // cannot be read.
    static mcpkit::JSONValue fileIdentityJSON(const std::filesystem::path& file);
    // The canonical text an approval and a token are bound to: the job request, what it works on
    // and its price.
    static std::string argumentsDigest(const PellamJobRequest& request, const mcpkit::JSONValue& identity,
                                       double credits);

private:
    struct Pending;
    void afterKey(const std::shared_ptr<Pending>& pending, const std::string& key);
    void afterCatalog(const std::shared_ptr<Pending>& pending, const PellamCatalog& catalog);
    void afterQuote(const std::shared_ptr<Pending>& pending, const PellamQuote& quote);
    AIToolResult startJob(Pending& pending, double credits);

    OpenProjects& registry_;
    AISession& session_;
    AIWorkspace& workspace_;
    AIJobs& jobs_;
    AIProjectSessions& sessions_;
    AIAccessStore& access_;
    AIConfirmations& confirmations_;
    AIRounds* rounds_ = nullptr;
    std::optional<AIUpscaleCloud> cloud_;
    // Shared with the jobs' handlers, which hold it weakly: a job outliving the tool does nothing.
    std::shared_ptr<AIUpscaleCompletion> completion_;
    // The upscales a quit left at the service, shown from the cloud's setting on.
    std::unique_ptr<AILeftUpscales> left_;
};

}  // namespace tavlen
