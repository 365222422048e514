#pragma once
// Receipts at each stage of an operation (created, admitted, done with a result), valid as they
// stand, so that each case of a table states only what it changes.
#include "Tavlen/cloud/film/PellamOfficialReceipt.h"

#include <optional>
#include <string>

namespace receipttest {

using mcpkit::JSONValue;
using tavlen::PellamOfficialReceipt;
using tavlen::PellamOfficialReceiptError;
using ReceiptCase = PellamOfficialReceiptError::Case;

// 2026-01-01 00:00:00 UTC, counted from the receipt's reference date, 2001-01-01 00:00:00 UTC.
inline constexpr double newYear2026 = 1'767'225'600.0 - PellamOfficialReceipt::referenceDateUnixSeconds;

inline PellamOfficialReceipt createdReceipt() {
    PellamOfficialReceipt receipt;
    receipt.accountID = "acct";
    receipt.projectPath = "/home/ana/Films/Pilot.orvik";
    receipt.idempotencyKey = "k1";
    receipt.argumentsDigest = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    receipt.renderDigest = "fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210";
    receipt.kind = "image_to_video";
    receipt.modelID = "minimax-h3";
    receipt.modelTitle = "MiniMax H3";
    receipt.params = {{"duration", 6}, {"resolution", "768p"}};
    receipt.folder = "file:///home/ana/Films/Orvik/Generated";
    receipt.stem = "Valve turn";
    receipt.reservedCredits = 12.5;
    receipt.reservedDay = newYear2026;
    return receipt;
}

inline PellamOfficialReceipt admittedReceipt() {
    PellamOfficialReceipt receipt = createdReceipt();
    receipt.jobID = "job_1";
    receipt.serverState = "running";
    receipt.billing = JSONValue::object({{"status", "reserved"}, {"credits_reserved", 12.5}});
    return receipt;
}

inline PellamOfficialReceipt doneReceipt() {
    PellamOfficialReceipt receipt = admittedReceipt();
    receipt.serverState = "done";
    receipt.billing = JSONValue::object({{"status", "charged"}, {"credits_reserved", 12.5}, {"credits_charged", 10}});
    receipt.remoteResult = JSONValue::object({{"url", "https://files.pellam.app/out/job_1.mp4"},
                                              {"width", 1280},
                                              {"height", 720},
                                              {"seed", 5},
                                              {"caption_status", "pending"}});
    return receipt;
}

// A file identity of `path` that the rules accept.
inline JSONValue identityOf(const std::string& path) {
    return JSONValue::object(
        {{"path", path}, {"device", "2049"}, {"inode", "131"}, {"bytes", "4096"}, {"modified", 1767225600.25}});
}

// The error case a call throws, or none.
template <class Call>
std::optional<ReceiptCase> receiptFailure(Call&& call) {
    try {
        call();
    } catch (const PellamOfficialReceiptError& error) {
        return error.which();
    }
    return std::nullopt;
}

}  // namespace receipttest
