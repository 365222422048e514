#pragma once
// One translation job at a time for the whole application. A caller hands in its cues and
// gets the translated texts by cue id through its completion; the job waits as a pending job
// until the main window's invisible host view opens a session for its configuration, then runs
// the cues in batches of 32, publishing progress once per batch. A job whose session has not
// started within the start timeout fails. Main thread only.
#include "Tavlen/subtitles/translation/TranslationSession.h"
#include "platform/system/Uuid.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tavlen {

class TaskRunner;

class TranslationJobCoordinator : public QObject {
    Q_OBJECT

public:
    struct CueRequest {
        platform::Uuid cueID;
        std::string text;
    };

    struct PendingJob {
        platform::Uuid id;
        TranslationConfiguration configuration;
        friend bool operator==(const PendingJob&, const PendingJob&) = default;
    };

    struct Phase {
        enum class Kind { idle, running, failed };
        Kind kind = Kind::idle;
        int completed = 0;  // running
        int total = 0;      // running
        std::string message;  // failed

        static Phase idle() { return {}; }
        static Phase running(int completed, int total) { return {Kind::running, completed, total, {}}; }
        static Phase failed(std::string message) { return {Kind::failed, 0, 0, std::move(message)}; }
        friend bool operator==(const Phase&, const Phase&) = default;
    };

    class HostError : public std::runtime_error {
    public:
        explicit HostError(const std::string& message) : std::runtime_error(message) {}
        std::string message() const { return what(); }
    };

    using Translations = std::unordered_map<platform::Uuid, std::string>;
    // Called once on the main thread: the translations, or the error (a
    // TranslationCancelledError for every cancellation).
    using Completion = std::function<void(Translations, std::exception_ptr)>;

    static constexpr int batchSize = 32;
    static constexpr std::chrono::milliseconds defaultStartTimeout{10000};

    explicit TranslationJobCoordinator(QObject* parent = nullptr);
    ~TranslationJobCoordinator() override;

    static TranslationJobCoordinator& shared();

    void translate(std::vector<CueRequest> cues, std::optional<std::string> source, std::string target,
                   std::optional<std::uint64_t> owner, Completion done);
    void cancel();
    // The session action of the host view for `job`.
    void run(const PendingJob& job, std::shared_ptr<TranslationSession> session);

    const Phase& phase() const { return phase_; }
    const std::optional<PendingJob>& pendingJob() const { return pendingJob_; }
    std::optional<std::uint64_t> ownerGeneration() const { return ownerGeneration_; }
    bool isBusy() const { return static_cast<bool>(continuation_); }
    // The text to show the user for an error of a job.
    static std::string message(std::exception_ptr error);

    // For tests that wait out the start limit without waiting ten seconds.
    void setStartTimeout(std::chrono::milliseconds timeout) { startTimeout_ = timeout; }

signals:
    void phaseChanged();
    void pendingJobChanged();

private:
    void armStartWatchdog(const platform::Uuid& jobID);
    bool isActive(const platform::Uuid& jobID) const;
    void runBatch(const platform::Uuid& jobID, std::shared_ptr<TranslationSession> session,
                  std::shared_ptr<Translations> result, std::size_t from);
    void fail(const platform::Uuid& jobID, std::exception_ptr error);
    void finish(Translations result, std::exception_ptr error, const std::optional<platform::Uuid>& jobID);
    void setPhase(Phase phase);
    void setPendingJob(std::optional<PendingJob> job);
    // Runs `work` off the main thread and `then` back on it with its error, if any.
    void offMain(std::function<void()> work, std::function<void(std::exception_ptr)> then);

    Phase phase_;
    std::optional<PendingJob> pendingJob_;
    std::vector<CueRequest> pending_;
    Completion continuation_;
    bool cancelRequested_ = false;
    std::optional<platform::Uuid> currentJobID_;
    bool actionStarted_ = false;
    std::optional<TranslationConfiguration> configuration_;
    QTimer startWatchdog_;
    std::chrono::milliseconds startTimeout_ = defaultStartTimeout;
    std::optional<std::uint64_t> ownerGeneration_;
    std::shared_ptr<TranslationSession> session_;
    std::unique_ptr<TaskRunner> worker_;
};

}  // namespace tavlen
