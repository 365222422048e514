/*
 * Holds each way a run can end as one variant payload and derives everything else from it. The
 * constructor words the user text once, and failure() gives a common record for a failed job and
 * for a service error answer. provesNothingCharged() and noChargeCode() decide from that record,
 * the stop outcome and the refusal code whether credits were certainly not spent; whatever they
 * cannot prove counts as possibly charged.
 */
#include "Tavlen/cloud/jobs/PellamJobError.h"

#include <utility>

namespace tavlen {

namespace {

const std::string billingNotConfirmed =
    "Billing is not confirmed; query the original job and do not regenerate automatically.";

std::string stopText(PellamJobError::Stop stop) {
    switch (stop) {
    case PellamJobError::Stop::nothingCharged:
        return "Stopped before Pellam started it; no credits were spent.";
    case PellamJobError::Stop::alreadyStarted:
        return "Pellam had already started it, so it could not be cancelled. Keep querying the original job's "
               "billing; a successful result is saved to the user's Pellam library.";
    case PellamJobError::Stop::unknown:
        break;
    }
    return "Orvik could not reach Pellam to cancel it; it may still finish and appear in the user's Pellam library.";
}

// A network failure has no answer to quote, so its own text is used; a server error speaks in the
// service's words. The sentence after the switch serves badAnswer, where the HTTP status is the
// useful fact.
std::string requestText(const PellamFailure& failure) {
    switch (failure.kind()) {
    case PellamFailure::Kind::server:
        return failure.serverError().message;
    case PellamFailure::Kind::network:
        return "Could not reach Pellam: " + failure.networkText();
    case PellamFailure::Kind::badAnswer:
        break;
    }
    return "Pellam's answer was not what Orvik expected (HTTP " + std::to_string(failure.status()) + ").";
}

// The record a service error answer stands for: its fields with its code, a code among the
// fields winning.
PellamJobFailure serverFailure(const PellamServerError& error) {
    mcpkit::JSONValue::Object object = error.fields;
    object.emplace("code", error.code);
    return PellamJobFailure(error.message, object);
}

}  // namespace

PellamJobError::PellamJobError(Payload payload) : payload_(std::move(payload)) {
    // kind() is the variant's index cast to Kind, so the enumerators and the alternatives of
    // Payload must stay in the same order. Were one list reordered alone, std::get would throw
    // std::bad_variant_access here.
    switch (kind()) {
    case Kind::failed: {
        const PellamJobFailure& failure = std::get<PellamJobFailure>(payload_);
        // Without a billing object the text says billing is not confirmed. With one, its status
        // picks the sentence: "not_charged" adds "Pellam confirms no charge."
        message_ = "Pellam job: " + failure.message + " " +
                   (failure.billing ? PellamBilling::guidance(*failure.billing) : billingNotConfirmed);
        break;
    }
    case Kind::stopped:
        message_ = stopText(std::get<Stop>(payload_));
        break;
    case Kind::notSubmitted:
        message_ = std::get<NotSubmitted>(payload_).text;
        break;
    case Kind::request:
        message_ = requestText(std::get<PellamFailure>(payload_));
        break;
    case Kind::badAnswer:
        message_ = "Pellam's answer was not what Orvik expected (" + std::get<BadAnswer>(payload_).text + ").";
        break;
    case Kind::timedOut:
        message_ = "Pellam has not finished it after 5 hours, so Orvik stopped waiting; it may still finish and "
                   "appear in the user's Pellam library.";
        break;
    }
}

PellamJobError PellamJobError::failed(PellamJobFailure failure) { return PellamJobError(Payload(std::move(failure))); }
PellamJobError PellamJobError::stopped(Stop stop) { return PellamJobError(Payload(stop)); }
PellamJobError PellamJobError::notSubmitted(std::string text) {
    return PellamJobError(Payload(NotSubmitted{std::move(text)}));
}
PellamJobError PellamJobError::request(PellamFailure failure) { return PellamJobError(Payload(std::move(failure))); }
PellamJobError PellamJobError::badAnswer(std::string text) { return PellamJobError(Payload(BadAnswer{std::move(text)})); }
PellamJobError PellamJobError::timedOut() { return PellamJobError(Payload(TimedOut{})); }

std::optional<PellamJobError::Stop> PellamJobError::stop() const {
    if (const Stop* stop = std::get_if<Stop>(&payload_)) return *stop;
    return std::nullopt;
}

const PellamFailure* PellamJobError::requestFailure() const noexcept { return std::get_if<PellamFailure>(&payload_); }

const std::string& PellamJobError::text() const noexcept {
    static const std::string none;
    if (const NotSubmitted* notSent = std::get_if<NotSubmitted>(&payload_)) return notSent->text;
    if (const BadAnswer* bad = std::get_if<BadAnswer>(&payload_)) return bad->text;
    return none;
}

// A failed job returns the record it carries; a request error gives one only when the service
// itself answered with an error. Network failures, bad answers, stops and time-outs have none.
std::optional<PellamJobFailure> PellamJobError::failure() const {
    if (const PellamJobFailure* failure = std::get_if<PellamJobFailure>(&payload_)) return *failure;
    const PellamFailure* request = requestFailure();
    if (request && request->kind() == PellamFailure::Kind::server) return serverFailure(request->serverError());
    return std::nullopt;
}

bool PellamJobError::provesNothingCharged(bool notSubmittedFlag) const {
    // Nothing was sent by this run, but that settles the matter only if the owner knows no job id.
    if (kind() == Kind::notSubmitted) return notSubmittedFlag;
    const std::optional<PellamJobFailure> carried = failure();
    // Billing outranks the checks below, whatever the flag says. An empty optional never equals
    // 0.0, so "reserved" gives false, while "not_charged", or "refunded" with credits_charged 0,
    // gives true.
    if (carried && carried->billing) return PellamBilling::confirmedCharge(*carried->billing) == 0.0;
    if (const std::optional<Stop> how = stop()) return *how == Stop::nothingCharged;
    // From here on the proof rests on the refusal code alone, which says nothing about a job the
    // owner already knows.
    if (!notSubmittedFlag) return false;
    const PellamFailure* request = requestFailure();
    // Past this line the error is a server answer, so failure() has filled carried and it can be
    // dereferenced below.
    if (!request || request->kind() != PellamFailure::Kind::server) return false;
    const PellamServerError& error = request->serverError();
    // A real-person refusal or a named job may have been charged.
    if (carried->isRealPersonReference() || error.fields.contains("job_id")) return false;
    // This code needs more than its name: the status and the fields must also fit a plain limit
    // refusal.
    if (error.code == "too_many_jobs") return PellamJobFailure::isRunningJobsLimit(error.status, error.code, error.fields);
    return PellamJobFailure::preChargeCodes().contains(error.code);
}

// Stricter than a look at the code: a refusal is named only if it is in the pre-charge set, names
// no job and passes provesNothingCharged() as well.
std::optional<std::string> PellamJobError::noChargeCode() const {
    if (kind() == Kind::notSubmitted) return "local_not_sent";
    const PellamFailure* request = requestFailure();
    if (!request || request->kind() != PellamFailure::Kind::server) return std::nullopt;
    const PellamServerError& error = request->serverError();
    if (!PellamJobFailure::preChargeCodes().contains(error.code) || error.fields.contains("job_id")) return std::nullopt;
    // The call adds the billing and running-jobs checks. A 429 "too_many_jobs" with limit 3 and
    // running 3 returns the code; the same answer with an extra field returns none.
    if (serverFailure(error).isRealPersonReference() || !provesNothingCharged(true)) return std::nullopt;
    return error.code;
}

}  // namespace tavlen
