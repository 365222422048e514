#pragma once
// The cloud side of one voice-over run: quotes every batch still to generate and holds their
// credits at once, uploads a cloned voice's reference once, sends each batch as a job with its
// own idempotency key, follows it to its end, records job id, result and charge in the run's
// checkpoint and downloads the batch's voice file beside it. A batch is marked submitted, and
// saved, before its request leaves; from then on it is followed by its job id or reported as
// unknown, never sent again, so a resumed run never pays twice.
//
// Threads: the object, its checkpoint and its budget belong to the run's worker thread, which
// calls the operations one after another; they block it (network, saves) and end early when
// the given stop token is triggered. The spend store is touched only through `onStoreThread`
// (its owner's thread, the main thread in the application). Status changes are posted to the
// main thread and hold the status weakly; the runner's update hook shares only the batch's
// PellamSubmission, under its lock.
#include "Tavlen/ai/cloud/voice/PellamVoiceRecovery.h"
#include "Tavlen/ai/voiceover/AIVoiceoverInput.h"
#include "Tavlen/cloud/api/PellamAPI.h"
#include "Tavlen/cloud/jobs/PellamJobRun.h"
#include "Tavlen/cloud/jobs/PellamQuote.h"
#include "Tavlen/cloud/jobs/PellamSubmission.h"
#include "Tavlen/cloud/voice/PellamVoiceBudget.h"
#include "platform/system/Uuid.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace tavlen {

class PellamMediaStatus;
class PellamSpendStore;
struct CloudJobPhase;

class PellamVoiceCloudBatches {
public:
    // Runs `work` on the spend store's thread and waits for it.
    using StoreThread = std::function<void(const std::function<void()>& work)>;

    static constexpr double longestWait = 18000;  // seconds of one job, sent or resumed
    static constexpr const char* referenceContentType = "audio/wav";
    static constexpr const char* referencePurpose = "audio";
    static constexpr const char* referenceInput = "reference_audio_url";

    static constexpr const char* noBudgetText = "No budget was reserved for this missing batch.";
    static constexpr const char* projectChangedText =
        "The original project changed; no further voiceover batches were submitted.";
    static constexpr const char* noVoiceFileText =
        "Pellam finished without a recoverable voice file; keep the original job id and do not generate it again.";
    // "The outcome of batch N is unknown …", N zero-based.
    static std::string unknownOutcomeText(std::size_t batch);

    // Only the request's clone is used here. `onStoreThread` defaults to the application's
    // main thread (at once when called there).
    PellamVoiceCloudBatches(PellamVoiceRecovery& recovery, std::optional<AIVoiceoverInput::Clone> clone, PellamAPI api,
                            std::string key, std::shared_ptr<PellamMediaStatus> status, std::function<bool()> canSubmit,
                            PellamSpendStore& spend, StoreThread onStoreThread = {});
    ~PellamVoiceCloudBatches();
    PellamVoiceCloudBatches(const PellamVoiceCloudBatches&) = delete;
    PellamVoiceCloudBatches& operator=(const PellamVoiceCloudBatches&) = delete;

    // The runner's pause and clock (tests pace the stand-in faster).
    PellamJobRun::Sleep sleep = &PellamJobRun::defaultSleep;
    PellamJobRun::Clock clock = &PellamJobRun::systemNow;
    // The application quitting: every request ends at once and no batch is cancelled at the
    // service (the owner's stop token is triggered too).
    std::stop_token quit;

    // Quotes the batches to generate one at a time and reserves their total once; nothing when a
    // budget exists or nothing is left to generate. Throws the client's error, the AIToolError
    // PellamJobGate::invalidPriceText at the first price that is none (below zero, not finite,
    // not a number, or a total past what a number holds), or PellamVoiceBudgetProblem with the
    // total when today's budget refuses it. Writes no checkpoint.
    void prepareBudget(std::stop_token stop = {});
    // prepareBudget in two steps, for a payment the user confirms first: the quotes of the
    // batches to generate and their total (nothing when none is left; the same refusal of a
    // price that is none), reserving nothing; then
    // the reservation of exactly those quotes (PellamVoiceBudgetProblem when today's budget
    // refuses it; nothing when a budget is held or nothing was quoted).
    std::optional<double> quoteBatches(std::stop_token stop = {});
    void reserveQuoted();
    // The batches quoteBatches quoted, in quote order.
    const std::vector<std::size_t>& quotedBatches() const { return quoted_; }
    // The downloaded voice file of a batch: the stored one, a sent job followed by its id, or a
    // batch sent now when `generateMissing` allows it; nothing for a batch still to generate
    // when it does not (then nothing is quoted, reserved or changed).
    std::optional<std::filesystem::path> rawFile(std::size_t batch, bool generateMissing, std::stop_token stop = {});

    // The runner's update hook for one sent batch: any thread, returns at once.
    static void handleJobUpdate(const PellamJobRun::Update& update, PellamSubmission& submission,
                                const std::weak_ptr<PellamMediaStatus>& status);
    // The download's progress callback: any thread, returns at once.
    void showDownloadProgress(double fraction) const;
    // The fraction as shown: floored to hundredths, clamped to 0…1, 0 when not a number.
    static double shownFraction(double fraction);
    // The runner's checkpoint hook: the batch's job id, saved.
    static void recordServerID(const std::string& id, std::size_t batch, PellamVoiceRecovery& recovery);

    // The run releases what is left of it when it ends (PellamVoiceBudget::releaseAll), through
    // releaseBudget so that the spend store is written on its own thread.
    const std::optional<PellamVoiceBudget>& budget() const { return budget_; }
    void releaseBudget();
    // On the spend store's thread once no operation runs (the application quit before the run
    // could release its budget): gives back the holds of the batches that never went to the
    // service. A batch that did keeps its pending hold for the next launch to settle.
    void releaseUnsent();
    const std::map<std::size_t, std::size_t>& positions() const { return positions_; }
    const std::vector<PellamQuote>& quotes() const { return quotes_; }

    // "batch-N." + the result link's extension, else "wav" for a cloned voice and "mp3" otherwise.
    static std::string voiceFileName(std::size_t batch, const std::string& resultURL, const std::string& modelKind);

private:
    void uploadCloneReference(std::stop_token stop);
    void submit(std::size_t batch, std::stop_token stop);
    void resume(std::size_t batch, std::stop_token stop);
    std::filesystem::path fetch(std::size_t batch, std::stop_token stop);
    PellamJobRun runner(std::size_t batch) const;
    // The batch's entry among the ledger's pending holds (PellamPendingHolds): its idempotency
    // key's, held by this object while the batch is at the service; empty without a key.
    std::string pendingKey(std::size_t batch) const;
    // A resumed batch's job ended: the hold its sending run left pending (a quit or a crash) is
    // settled to the confirmed charge; nothing when none is confirmed or nothing is pending.
    void settleLeftHold(std::size_t batch, std::optional<double> charged);
    void onStore(const std::function<void()>& work) const;
    void showPhase(const CloudJobPhase& phase) const;

    PellamVoiceRecovery& recovery_;
    std::optional<AIVoiceoverInput::Clone> clone_;
    PellamAPI api_;
    std::string key_;
    std::shared_ptr<PellamMediaStatus> status_;
    std::function<bool()> canSubmit_;
    PellamSpendStore& spend_;
    StoreThread onStoreThread_;
    std::optional<PellamVoiceBudget> budget_;
    std::map<std::size_t, std::size_t> positions_;
    std::vector<PellamQuote> quotes_;
    std::vector<std::size_t> quoted_;
    const std::string holder_ = platform::Uuid::random().toString();
};

}  // namespace tavlen
