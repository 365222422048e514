/*
 * Reads the service's answer about a job into a status and derives from it the failure record that
 * ends a wait. Reading is lenient: only a missing job id rejects the answer, while an unknown
 * state or an unreadable result leaves its field empty for the runner to judge. The error text and
 * details are settled during reading, and the failure record is later built from them.
 */
#include "Tavlen/cloud/jobs/PellamJobStatus.h"

#include "Tavlen/cloud/api/PellamAnswerReading.h"

#include <array>
#include <utility>

namespace tavlen {

using mcpkit::JSONValue;

namespace {

// Both directions of the mapping read this table, so a state without a row here could never be
// read from an answer.
constexpr std::array<std::pair<PellamJobStatus::State, std::string_view>, 5> kStates{{
    {PellamJobStatus::State::queued, "queued"},
    {PellamJobStatus::State::running, "running"},
    {PellamJobStatus::State::done, "done"},
    {PellamJobStatus::State::failed, "failed"},
    {PellamJobStatus::State::cancelled, "cancelled"},
}};

using pellam::numberMember;
using pellam::stringMember;

}  // namespace

std::string_view PellamJobStatus::rawValue(State state) {
    for (const auto& [s, word] : kStates)
        if (s == state) return word;
    return {};
}

// The match is exact and case-sensitive: "done" is found, "Done" gives none.
std::optional<PellamJobStatus::State> PellamJobStatus::fromRaw(std::string_view word) {
    for (const auto& [s, w] : kStates)
        if (w == word) return s;
    return std::nullopt;
}

// Takes the first that exists: the string itself, "message", "code", then the whole value as JSON.
// An empty string counts as no error.
std::optional<std::string> PellamJobStatus::errorMessage(const JSONValue* error) {
    if (!error || error->isNull()) return std::nullopt;
    if (const std::string* text = error->stringValue())
        return text->empty() ? std::nullopt : std::optional<std::string>(*text);
    if (const std::string* message = error->stringMember("message")) return *message;
    if (const std::string* code = error->stringMember("code")) return *code;
    return error->encodedString();
}

std::optional<PellamJobStatus> PellamJobStatus::from(const JSONValue& value) {
    const std::string* id = value.stringMember("job_id");
    if (!id || id->empty()) return std::nullopt;
    PellamJobStatus status;
    status.jobID = *id;
    // An unknown word leaves the state empty, which PellamJobRun::endingOf reports as a bad
    // answer.
    if (const std::string* word = value.stringMember("status")) status.state = fromRaw(*word);
    status.phase = stringMember(value, "phase");
    if (const JSONValue* position = value["queue_position"]) status.queuePosition = position->intValue();
    status.phaseSeconds = numberMember(value, "phase_seconds");
    status.typicalSeconds = numberMember(value, "typical_seconds");
    status.pollAfterSeconds = numberMember(value, "poll_after_seconds");
    status.creditsReserved = numberMember(value, "credits_reserved");
    status.creditsCharged = numberMember(value, "credits_charged");
    if (const JSONValue* billing = value["billing"]; billing && billing->isObject())
        status.billing = PellamBilling{*billing};
    status.generationStatus = stringMember(value, "generation_status");
    status.deliveryStatus = stringMember(value, "delivery_status");
    if (const JSONValue* result = value["result"]; result && !result->isNull())
        status.result = PellamJobResult::decode(*result);
    const JSONValue* error = value["error"];
    status.error = errorMessage(error);
    if (status.error) {
        status.failureMessage = status.error;
        // The pointer cannot be null here, since errorMessage gives no text for a null one.
        if (error->isObject()) status.failureDetails = *error->objectValue();
    } else if (status.state == State::failed || status.state == State::cancelled) {
        // Gives a failed job without an error the message "Pellam job failed." while `error`
        // itself stays empty.
        status.failureMessage = "Pellam job " + std::string(rawValue(*status.state)) + ".";
    }
    return status;
}

// Depends on the message, not the state: a running job whose answer carries an error yields a
// record too.
std::optional<PellamJobFailure> PellamJobStatus::failure() const {
    if (!failureMessage) return std::nullopt;
    PellamJobFailure record(*failureMessage, failureDetails, jobID);
    record.billing = billing;
    return record;
}

}  // namespace tavlen
