#pragma once
// The branch of a generation run that carries an official film shot: the operation's check
// right before the POST, the receipt following every status the run reads, the one settlement of
// the receipt's reservation with the charge the billing confirms, the rejection record of a job
// that was never admitted, and the saved files recorded in the receipt. The paid result is
// downloaded to the name the receipt reserved and is never removed or written over.
//
// Threads as in the run: the worker calls the steps that wait (they hand their work to the main
// thread through the run's poster and wait on the worker, stopped by the run's stop token); the
// main thread calls the rest.
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

namespace tavlen {

class PellamGenerationRun;
struct PellamJobStatus;

namespace PellamGenerationRunOfficial {

// Worker: the run's own checks of an official shot before it submits, with `key` the run read
// afresh: the project must still be open, the operation's scope must still hold under its own
// key, and that key must still be the one the run read; then the run must not be stopped.
// Throws the refusal (a tool error) or the cancellation; returns when the run may submit.
void beforeSubmission(PellamGenerationRun& run, const std::string& key, std::stop_token stop);

inline constexpr const char* closedBeforeSubmissionText =
    "The official project was closed before submission; no request was sent.";
inline constexpr const char* runGoneBeforePostText =
    "The original official task is no longer available; no POST was sent.";
inline constexpr const char* keyChangedBeforeSubmissionText =
    "The account key changed before official submission; no request was sent.";

// Worker: the runner's before-submit hook of an official run. Asks the operation's
// verifyBeforePost on the main thread and waits for it; throws its not-submitted PellamJobError
// on a refusal (also when the run is stopped meanwhile). When the check passes the request is
// marked as sent, then the POST follows.
void beforePost(PellamGenerationRun& run, std::stop_token stop);

// Main thread: a status the run read (from the runner, the final one, a later refresh) folded
// into the receipt and saved, in the order read; a status that changes nothing is not saved
// again. When the receipt's billing then confirms a charge the reservation is settled once
// (PellamOfficialGenerateTool::settleReservation: the reserved day moved to the charge, the
// settlement recorded in the receipt and saved); the run's own hold is dropped so that no ending
// counts it again.
void applyStatus(PellamGenerationRun& run, const PellamJobStatus& status);

// Main thread, from the run's endings: when the run gave its held credits back because nothing
// was admitted, the receipt records why ("local_not_sent" while the request never left, or the
// service's no-charge refusal code) and that the reservation is settled. `then` runs on the main
// thread once that record's save has ended (at once when nothing is recorded).
void recordEnding(PellamGenerationRun& run, const std::exception_ptr& error, bool released,
                  std::function<void()> then);

// Worker: the file the result is downloaded to: a new name in the receipt's folder with its stem
// and `extension`, reserved for the run and recorded as the receipt's savedOriginal (saved and
// waited for) before anything is downloaded, so that a recovery finds it.
std::filesystem::path reserveOriginal(PellamGenerationRun& run, const std::string& extension, std::stop_token stop);

// Worker: the saved output and the original kept beside it (the same file when no editing copy
// was made), recorded with their identities through the receipt holder and saved; waited for.
// A failure to record leaves the files and the answer as they are: the savedOriginal recorded
// before the download lets a recovery find the file and record it.
void recordSaved(PellamGenerationRun& run, const std::filesystem::path& saved, const std::filesystem::path& original,
                 std::stop_token stop);

// The environment switch of the kill tests: "1" ends the process with SIGKILL right after the
// check before the POST passed, with the receipt written and nothing posted.
inline constexpr const char* killBeforePostVariable = "TAVLEN_TEST_KILL_BEFORE_OFFICIAL_POST";

}  // namespace PellamGenerationRunOfficial
}  // namespace tavlen
