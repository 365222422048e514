#pragma once
// What a repeated idempotency key is answered from its stored receipt, without any new quote,
// upload, reservation or paid request: a refusal when the key belongs to another operation, the
// rejection answer, the unknown-outcome answer, or the word that a recovery run must follow the
// job. The AI tool wraps the payload as its result and starts the recovery run itself.
#include "mcp-kit/JSONValue.h"

#include <string>
#include <string_view>

namespace tavlen {

struct PellamOfficialReceipt;

struct PellamOfficialReceiptAnswer {
    enum class Kind {
        rejected,  // the submission was refused before admission: `payload` is the answer
        unknown,   // neither a job id nor a saved file: `payload` is the answer
        recover,   // a job id or a saved file: a recovery run answers; `payload` is null
    };
    Kind kind = Kind::unknown;
    mcpkit::JSONValue payload;

    // Throws AIToolFailure (differentOperationMessage) when the stored receipt belongs to another
    // account, project, key or request; else the answer for `key`.
    static PellamOfficialReceiptAnswer of(const PellamOfficialReceipt& stored, std::string_view key,
                                          std::string_view argumentsDigest, std::string_view accountID,
                                          std::string_view projectPath);

    static const std::string differentOperationMessage;
};

}  // namespace tavlen
