#pragma once
// Why a cloud job or a job request did not succeed, in the service's words and with what the
// service reported about money. Read leniently from whatever JSON object came with the failure.
#include "Tavlen/cloud/jobs/PellamBilling.h"
#include "mcp-kit/JSONValue.h"

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tavlen {

struct PellamJobFailure {
    std::string message;
    std::optional<std::string> code;
    std::optional<std::string> providerCode;
    std::optional<std::string> reason;
    std::optional<bool> refunded;
    std::optional<bool> charged;
    std::optional<std::string> jobID;
    std::optional<PellamBilling> billing;
    std::optional<double> balance;
    std::optional<double> needed;
    std::optional<std::string> rechargeURL;

    // Members of another kind count as absent; a string "job_id" replaces the given job id.
    PellamJobFailure(std::string message, const mcpkit::JSONValue::Object& object,
                     std::optional<std::string> jobID = std::nullopt);

    // The record for AI tool answers; the job id is written as "pellam_job_id".
    mcpkit::JSONValue jsonValue() const;
    // The provider refused a reference that shows a real person.
    bool isRealPersonReference() const;
    // The service refused only because the account runs as many jobs as it may.
    static bool isRunningJobsLimit(int status, std::string_view code, const mcpkit::JSONValue::Object& fields);
    // Codes of refusals that happen before anything is charged.
    static const std::set<std::string, std::less<>>& preChargeCodes();

    bool operator==(const PellamJobFailure&) const = default;
};

}  // namespace tavlen
