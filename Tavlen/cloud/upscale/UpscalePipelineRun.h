#pragma once
// One cloud upscale from the original file to the upscaled file saved beside it: the picture to
// send (a stream copy of the original, or the range cut on this computer), the upload, the paid
// job through the shared runner, the download, the original's sound put back with ffmpeg and
// the save. Blocks the caller's worker thread; the stop token cancels it. A result the service
// has made (and charged) is never deleted: whatever ends the run after the download, the file is
// kept under its destination name and the error says where.
#include "Tavlen/cloud/api/PellamAPI.h"
#include "Tavlen/cloud/jobs/PellamJobRun.h"
#include "Tavlen/cloud/progress/CloudPhaseBox.h"
#include "Tavlen/cloud/upscale/UpscaleRequest.h"

#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen {

// The run ended after the service had made its result: the paid file was kept at `file()` (the
// work folder itself when no folder took it). `cancelled()` for a cancellation; `soundless()`
// when the file lacks the original's sound; `creditsCharged()` what the service charged for it
// (the quoted credits when it named none).
class UpscaleResultKept : public std::exception {
public:
    UpscaleResultKept(std::string cause, std::filesystem::path file, bool cancelled, bool soundless,
                      double creditsCharged);

    const std::string& cause() const { return cause_; }
    const std::filesystem::path& file() const { return file_; }
    bool cancelled() const { return cancelled_; }
    bool soundless() const { return soundless_; }
    double creditsCharged() const { return creditsCharged_; }
    // The cause, then where the file is and that its credits are spent.
    const std::string& message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string cause_;
    std::filesystem::path file_;
    bool cancelled_;
    bool soundless_;
    double creditsCharged_;
    std::string message_;
};

// The service made (and charged) the result, but its download still failed after its retries.
// The job's result reference was stored (UpscalePaidResults) when `stored()`, so that the same
// upscale run again downloads it without a new charge; the message says so. `creditsCharged()`
// is what this run charged (nothing when it fetched a result paid for earlier); the message
// names what the service charged for the result, `creditsPaid`.
class UpscaleResultUnfetched : public std::exception {
public:
    UpscaleResultUnfetched(std::string cause, double creditsCharged, double creditsPaid, bool stored);

    double creditsCharged() const { return creditsCharged_; }
    bool stored() const { return stored_; }
    const std::string& message() const { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    double creditsCharged_;
    bool stored_;
    std::string message_;
};

// The runner's updates as phases and the submitted hook, fired once at the first status. Its
// two locks are held only to compare and store, never while a hook runs.
class UpscaleJobUpdates {
public:
    using OnSubmitted = std::function<void(const std::string& jobID)>;
    using OnPhase = std::function<void(const CloudJobPhase&)>;

    UpscaleJobUpdates(OnSubmitted onSubmitted, OnPhase onPhase)
        : onSubmitted_(std::move(onSubmitted)), onPhase_(std::move(onPhase)) {}

    // Reports `phase` unless it equals the last one reported.
    void setPhase(const CloudJobPhase& phase);
    // handleUpscaleJobUpdate: a status fires the submitted hook once, then queued(position) or
    // processing; a slot wait reports queued without a position.
    void handle(const PellamJobRun::Update& update);

private:
    struct SubmittedFlag {
        std::mutex lock;
        bool done = false;
    };
    OnSubmitted onSubmitted_;
    OnPhase onPhase_;
    CloudPhaseBox phases_;
    SubmittedFlag submitted_;
};

struct UpscalePipelineRun {
    using OnSubmitted = UpscaleJobUpdates::OnSubmitted;
    using OnPhase = UpscaleJobUpdates::OnPhase;

    // How long the runner follows the job: 5 hours.
    static constexpr double kMaxWaitSeconds = 18000;
    // A run of keptResultOnly found no kept result (another run fetched it meanwhile).
    static constexpr const char* keptResultGoneText =
        "The upscaled file Pellam made earlier is no longer waiting to be downloaded; nothing was sent or charged.";

    // Throws: the work folder's std::filesystem_error; UpscalePipelineError (trim, probe of the
    // sent file, tooLarge); PellamCancelled; the upload's PellamFailure; the runner's
    // PellamJobError; UpscaleResultUnfetched for a download that failed; UpscaleResultKept after
    // the download. `ffmpeg` is needed for the stream copy of the original and the sound; without
    // it the range is always cut here and the result is saved without sound.
    //
    // `quit` is the application quitting (the caller triggers `stop` as well): the job posted is
    // then left to run at the service, never cancelled. With `paidResults` (a file of
    // UpscalePaidResults), a paid result of the same request stored there is downloaded instead
    // of a new job (the outcome then charges nothing), and a failed download is stored there.
    // `beforePost` runs right before a new job's POST (never for a kept result); what it throws
    // ends the run, nothing sent.
    static UpscaleOutcome run(const UpscaleRequest& request, const PellamAPI& api, const std::string& key,
                              const std::optional<std::filesystem::path>& ffmpeg,
                              const std::filesystem::path& workFolder, PellamJobRun::Sleep sleep,
                              OnSubmitted onSubmitted, OnPhase onPhase, std::stop_token stop,
                              std::stop_token quit = {}, const std::filesystem::path& paidResults = {},
                              const std::function<void()>& beforePost = {});

    // The original itself may be sent: a range within 1/24 s of both ends, an .mp4 of any case,
    // within the tier's length and byte limits.
    static bool canUploadOriginal(const UpscaleRequest& request);

    // Cuts the request's range into `to` on the export media-read queue; the stop token sets the
    // trim's cancel flag. Throws UpscalePipelineError::trim or PellamCancelled.
    static std::filesystem::path trimSource(const UpscaleRequest& request, const std::filesystem::path& to,
                                            std::stop_token stop);

    // floor(min(f, 1) × 100) / 100 for f ≥ 0, else 0 (NaN included).
    static double transferFraction(double fraction);
    // "%.6f" without the locale; a negative or non-finite value is written 0.
    static std::string secondsText(double seconds);

    // The sound re-mux: the upscaled picture copied, the original's sound from `offset` for
    // `duration` as AAC 256k, the index at the front; hvc1 for an HEVC picture.
    static std::vector<std::string> remuxArguments(const std::filesystem::path& out, double offset, double duration,
                                                   const std::filesystem::path& original,
                                                   std::string_view videoCodec, const std::filesystem::path& muxed);
    // Runs the re-mux into `muxed` (a file there first removed) with ffmpeg; the stop token kills
    // it. Throws FFmpegProcessError.
    static void remux(const std::filesystem::path& ffmpeg, const std::filesystem::path& out, double offset,
                      double duration, const std::filesystem::path& original, std::string_view videoCodec,
                      const std::filesystem::path& muxed, std::stop_token stop);
    // Where a result may be saved, in order: the original's folder, the fallback folders, then
    // the application's own "Upscales" folder; a folder that exists but is not writable is left
    // out, one that does not exist yet is kept when its nearest existing parent is writable.
    static std::vector<std::filesystem::path> saveFolders(const std::filesystem::path& originalFolder,
                                                          const std::vector<std::filesystem::path>& fallbacks);
    // $XDG_DATA_HOME/Tavlen/Upscales.
    static std::filesystem::path ownFolder();

    // Moves `file` to the first free "stem.mp4" ("stem 2.mp4" …) in the first of `folders` that
    // takes it, never over another file; gives where it went, or the last error.
    static std::filesystem::path moveToFreeName(const std::filesystem::path& file,
                                                const std::vector<std::filesystem::path>& folders,
                                                const std::string& stem, std::error_code& error);
};

}  // namespace tavlen
