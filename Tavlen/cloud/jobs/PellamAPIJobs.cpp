// The four job operations of the cloud client: quote, submit, poll and cancel.
#include "Tavlen/cloud/api/PellamAPI.h"
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/jobs/PellamCancel.h"
#include "Tavlen/cloud/jobs/PellamJobCalls.h"
#include "Tavlen/cloud/jobs/PellamJobRequest.h"
#include "Tavlen/cloud/jobs/PellamJobStatus.h"
#include "Tavlen/cloud/jobs/PellamQuote.h"

namespace tavlen {

using mcpkit::JSONValue;

namespace {

// A 2xx body that is not JSON is an answer the client cannot use, whatever its status.
JSONValue answerJSON(const PellamAPI::Answer& answer) {
    try {
        return JSONValue::decode(answer.body);
    } catch (const std::exception&) {
        throw PellamFailure::badAnswer(200);
    }
}

PellamJobStatus statusOf(const JSONValue& body) {
    auto status = PellamJobStatus::from(body);
    if (!status) throw PellamFailure::badAnswer(200);
    return std::move(*status);
}

PellamJobStatus answerStatus(const PellamAPI::Answer& answer) { return statusOf(answerJSON(answer)); }

// A price past the range of a double is still a price the service named: it reads as infinite,
// for the tool that asked to refuse in its own words, not as a garbled answer.
JSONValue quoteJSON(const PellamAPI::Answer& answer) {
    try {
        return JSONValue::decodeReadingHugeNumbersAsInfinity(answer.body);
    } catch (const std::exception&) {
        throw PellamFailure::badAnswer(200);
    }
}

// The quote an answer held (else the answer is unusable), its official recipe checked against
// the film it prices.
PellamQuote filmCheckedQuote(std::optional<PellamQuote> quote, const PellamJobRequest& request) {
    if (!quote) throw PellamFailure::badAnswer(200);
    if (request.film && quote->officialRecipe) PellamSeamReview::check(*request.film, quote->officialRecipe->seamReview);
    return std::move(*quote);
}

}  // namespace

namespace PellamJobCalls {

platform::net::HttpsRequest quote(const PellamAPI& api, const PellamJobRequest& request, const std::string& key) {
    request.validateOfficialFields(false);
    auto http = api.request("quote", "POST", key);
    // A body that cannot be written (a number JSON cannot hold) ends here, before anything is sent.
    PellamAPI::setJSONBody(http, request.jsonValue().encodedData());
    return http;
}

platform::net::HttpsRequest submit(const PellamAPI& api, const PellamJobRequest& request, const std::string& key) {
    request.validateOfficialFields(true);
    auto http = api.request("jobs", "POST", key);
    PellamAPI::setJSONBody(http, request.submissionValue().encodedData());
    // A submission may wait on the service's storage and provider checks.
    http.timeout = std::chrono::seconds(120);
    return http;
}

platform::net::HttpsRequest jobStatus(const PellamAPI& api, std::string_view id, const std::string& key) {
    return api.request(PellamAPI::jobPath(id), "GET", key);
}

platform::net::HttpsRequest cancelJob(const PellamAPI& api, std::string_view id, const std::string& key) {
    auto http = api.request(PellamAPI::jobPath(id) + "/cancel", "POST", key);
    PellamAPI::setJSONBody(http, "{}");
    return http;
}

}  // namespace PellamJobCalls

PellamQuote PellamAPI::quote(const PellamJobRequest& jobRequest, const std::string& key, std::stop_token stop) const {
    return filmCheckedQuote(PellamQuote::decode(quoteJSON(send(PellamJobCalls::quote(*this, jobRequest, key), stop))),
                            jobRequest);
}

PellamQuote PellamAPI::quoteAnyPrice(const PellamJobRequest& jobRequest, const std::string& key,
                                     std::stop_token stop) const {
    return filmCheckedQuote(
        PellamQuote::decodeAnyPrice(quoteJSON(send(PellamJobCalls::quote(*this, jobRequest, key), stop))), jobRequest);
}

PellamJobStatus PellamAPI::submit(const PellamJobRequest& jobRequest, const std::string& key, std::stop_token stop) const {
    return answerStatus(send(PellamJobCalls::submit(*this, jobRequest, key), stop));
}

PellamJobStatus PellamAPI::jobStatus(std::string_view id, const std::string& key, std::stop_token stop) const {
    const JSONValue body = answerJSON(send(PellamJobCalls::jobStatus(*this, id, key), stop));
    // A state word sent as another JSON type (a number, an object) is a garbled answer, not a new
    // state of the service: the poll is read again, as a body that is not JSON is.
    if (const JSONValue* word = body["status"]; word && !word->stringValue()) throw PellamFailure::badAnswer(200);
    auto status = statusOf(body);
    if (status.jobID != id) throw PellamFailure::badAnswer(200);
    return status;
}

PellamCancel PellamAPI::cancelJob(std::string_view id, const std::string& key, std::stop_token stop) const {
    auto http = PellamJobCalls::cancelJob(*this, id, key);
    Answer answer;
    try {
        answer = send(std::move(http), stop);
    } catch (const PellamFailure& failure) {
        if (failure.kind() != PellamFailure::Kind::server || failure.serverError().code != "not_cancellable") throw;
        const auto& fields = failure.serverError().fields;
        const auto found = fields.find("status");
        const std::string* word = found == fields.end() ? nullptr : found->second.stringValue();
        return PellamCancel::notCancellable(word ? std::optional<std::string>(*word) : std::nullopt);
    }
    const JSONValue body = answerJSON(answer);
    const JSONValue* refunded = body["credits_refunded"];
    return PellamCancel::cancelled(refunded ? refunded->doubleValue() : std::nullopt);
}

}  // namespace tavlen
