#pragma once
// generate_media: the argument checks, the idempotency claim, read access to the reference
// files, the engine wait, the measuring, the model choice and the price; then the draft-policy
// reasons, the quote-only answer, the approval evidence, the daily budget, the user's
// confirmation, the reservation and the start of the generation run that the AI follows with
// get_job. Main thread only; every wait (engine, key, catalogue, prices, measuring) lets the
// main thread run.
#include "Tavlen/ai/cloud/PellamGenerationRun.h"
#include "Tavlen/ai/cloud/PellamJobGate.h"
#include "Tavlen/ai/router/AIToolRouter.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QObject;

namespace tavlen {

class AIAccessStore;
class AIConfirmations;
class AIJobs;
class AIWorkspace;
class MediaToolchain;
class OpenProjects;
class PellamAccount;
class PellamGenerationRequests;
class PellamSpendStore;
class VideoEditProject;
struct PellamOfficialServices;

class AIGenerateMediaTool {
public:
    // Makes the run of an approved, reserved generation and starts it; gives its AI job.
    using RunStart = std::function<std::shared_ptr<AIJobs::Job>(PellamGenerationRun::Inputs inputs,
                                                                 VideoEditProject& project,
                                                                 PellamReservation reservation,
                                                                 const AICallContext& context)>;

    AIGenerateMediaTool(OpenProjects& registry, AIWorkspace& workspace, AIJobs& jobs, AIAccessStore& access,
                        AIConfirmations& confirmations);
    ~AIGenerateMediaTool();
    AIGenerateMediaTool(const AIGenerateMediaTool&) = delete;
    AIGenerateMediaTool& operator=(const AIGenerateMediaTool&) = delete;

    void install(AIToolRouter& router);
    // Without an account, a spend store and a run start, a call answers that the tool is not
    // available, doing nothing (an official film call answers that there is no key). `services`
    // are what the runs need; the run start made by generationRunStart reads them, and they
    // point the runs at the official path's services, which the tool owns.
    void setCloud(PellamAccount* account, PellamSpendStore* spend, PellamGenerationServices* services);
    void setRunStart(RunStart start) { runStart_ = std::move(start); }
    // The idempotency registry (PellamGenerationRequests::shared() unless a test sets one).
    void setRequests(PellamGenerationRequests& requests) { requests_ = &requests; }
    // The toolchain whose ffmpeg a video generation waits for (the tools' one unless set).
    void setToolchain(MediaToolchain* toolchain) { toolchain_ = toolchain; }

    // The real run start: PellamGenerationRun::make on `services`, then start. Defined apart, so
    // that what does not start runs links without the run.
    static RunStart generationRunStart(PellamGenerationServices& services);

    // get_status's cloud part: provider, daily limit, today's spending (one decimal, halves away
    // from zero) and where the models are listed; nothing without a cloud or without a key.
    std::optional<mcpkit::JSONValue> pellamStatusJSON() const;

    void run(const AIToolRouter::Call& call, const AICallContext& context, AIToolRouter::Done done);

    // The whole minutes a generation usually takes: the quote's seconds (else the kind's
    // default) over 60, halves away from zero, at least 1.
    static std::int64_t typicalMinutes(std::optional<double> typicalSeconds, PellamGenerationKind kind);
    static double defaultTypicalSeconds(PellamGenerationKind kind);
    // The file-name stem when neither the name nor the prompt gives one.
    static std::string kindLabel(PellamGenerationKind kind);
    // One decimal, halves away from zero.
    static double roundedCredits(double credits);

    static constexpr const char* noKeyText =
        "No Pellam API key is set in Orvik. Ask the user to create one in Pellam (the avatar at the top right → "
        "Orvik) and paste it in Orvik Settings → Pellam.";
    static constexpr const char* operationText = "operation=remove_background requires kind=image.";
    static constexpr const char* cannotAcceptText = "This model cannot accept the request.";
    static constexpr const char* noOfferedModelText =
        "No offered model accepts the complete request. Read get_status models=true for model ids, modes and "
        "reference limits. Available: ";
    static constexpr const char* closedText =
        "The project was closed while Orvik prepared the generation; nothing was started or reserved.";
    static constexpr const char* projectChangedText =
        "The project changed while Orvik checked the price; nothing was started or reserved. Read the current "
        "project before retrying.";
    static constexpr const char* invalidPriceText = PellamJobGate::invalidPriceText;
    static constexpr const char* highestQualityReason =
        "Highest-quality model selection exceeds the low-cost draft policy.";
    static constexpr const char* draftUnverifiedReason =
        "The preferred draft model's price could not be verified before switching models.";
    static constexpr const char* modelsHint =
        "Call get_status models=true (optionally model=<id>) for current models, defaults and reference input limits.";

private:
    struct Pending;
    struct Cloud {
        PellamAccount& account;
        PellamSpendStore& spend;
        PellamGenerationServices& services;
    };

    // The entry, in its order; each stage hands on to the next once its wait ended.
    void start(const std::shared_ptr<Pending>& pending);
    void afterAccess(const std::shared_ptr<Pending>& pending);
    void afterEngine(const std::shared_ptr<Pending>& pending);
    void afterMeasure(const std::shared_ptr<Pending>& pending, PellamReferencePlan plan);
    void afterKey(const std::shared_ptr<Pending>& pending, const std::string& key);
    void afterCatalog(const std::shared_ptr<Pending>& pending, PellamCatalog catalog);
    // The quote and approval stage (AIGenerateMediaApproval.cpp).
    void afterQuote(const std::shared_ptr<Pending>& pending, const PellamQuote& quote);
    void decide(const std::shared_ptr<Pending>& pending);
    AIToolResult quotedAnswer(const Pending& pending) const;
    AIToolResult startRun(Pending& pending, const PellamReservation& reservation, const std::filesystem::path& folder);

    PellamGenerationRequests& requests() const;
    // The official path's services as they stand now (the registry and toolchain a test set).
    PellamOfficialServices& official();

    OpenProjects& registry_;
    AIWorkspace& workspace_;
    AIJobs& jobs_;
    AIAccessStore& access_;
    AIConfirmations& confirmations_;
    std::optional<Cloud> cloud_;
    RunStart runStart_;
    PellamGenerationRequests* requests_ = nullptr;
    MediaToolchain* toolchain_ = nullptr;
    // Owns the engine waits: destroying the tool ends them.
    std::unique_ptr<QObject> waits_;
    // What the official film calls and their runs use; outlives every call.
    std::unique_ptr<PellamOfficialServices> official_;
};

}  // namespace tavlen
