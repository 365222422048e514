#pragma once
// One answer about a submitted cloud job, to its submission or to a poll.
#include "Tavlen/cloud/jobs/PellamBilling.h"
#include "Tavlen/cloud/jobs/PellamJobFailure.h"
#include "Tavlen/cloud/jobs/PellamJobResult.h"
#include "mcp-kit/JSONValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavlen {

struct PellamJobStatus {
    enum class State { queued, running, done, failed, cancelled };
    static std::string_view rawValue(State state);
    static std::optional<State> fromRaw(std::string_view word);

    std::string jobID;  // never empty
    std::optional<State> state;
    std::optional<std::string> phase;
    std::optional<std::int64_t> queuePosition;
    std::optional<double> phaseSeconds;
    std::optional<double> typicalSeconds;
    std::optional<double> pollAfterSeconds;
    std::optional<double> creditsReserved;
    std::optional<double> creditsCharged;
    std::optional<PellamJobResult> result;
    std::optional<std::string> error;
    // What the job's failure record is built from, set when the answer reports a failure: its
    // message (the error's, else "Pellam job failed." / "Pellam job cancelled.") and the details
    // (the "error" object, else empty). The record takes the job id and the status's billing.
    std::optional<std::string> failureMessage;
    mcpkit::JSONValue::Object failureDetails;
    std::optional<PellamBilling> billing;
    std::optional<std::string> generationStatus;
    std::optional<std::string> deliveryStatus;

    // None without a non-empty "job_id", or when the answer hands over a link that is not https.
    static std::optional<PellamJobStatus> from(const mcpkit::JSONValue& value);
    // The text of an answer's "error" member (absent: nullptr).
    static std::optional<std::string> errorMessage(const mcpkit::JSONValue* error);
    // The failure record the answer reports (none without a failure message), with this job's id
    // unless the details name one, and always the status's billing in place of the details'.
    std::optional<PellamJobFailure> failure() const;
    bool operator==(const PellamJobStatus&) const = default;
};

}  // namespace tavlen
