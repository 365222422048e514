#pragma once
// What the application fixed when an official quote was accepted and its receipt written: the
// exact request to post, the key and scope it was quoted under, the production and reference
// evidence, the quote's expiry and the receipt's holder. The generation run keeps it while the
// job lives and asks it, right before the POST, whether anything the quote depended on moved.
#include "Tavlen/ai/router/AICallContext.h"
#include "Tavlen/cloud/catalog/PellamCatalog.h"
#include "Tavlen/cloud/film/PellamOfficialPrepared.h"
#include "Tavlen/cloud/jobs/PellamJobError.h"
#include "Tavlen/cloud/jobs/PellamJobRequest.h"
#include "mcp-kit/JSONValue.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {

class PellamOfficialRecovery;
struct PellamOfficialServices;
struct PellamReference;
class VideoEditProject;

struct PellamOfficialOperation {
    PellamJobRequest request;  // the exact body of the paid POST
    std::string key;           // the API key the quote was obtained with
    PellamOfficialPrepared::Scope scope;
    std::shared_ptr<PellamOfficialRecovery> recovery;
    PellamOfficialPrepared::Clock::time_point expiresAt;  // of the accepted recipe quote
    mcpkit::JSONValue sources;                            // reference sources at quoting
    mcpkit::JSONValue authority;                          // production evidence at quoting
    PellamCatalog catalog;                                // of the plan

    // Main thread: the eleven checks before the POST. `done` gets nothing when the POST may go
    // ahead, else the not-submitted PellamJobError with the check's message; once, on the main
    // thread. `context` is the run's AI call (whose session decides which production files the
    // AI may read, as it did at quoting); `cancelled` tells whether the run was stopped meanwhile.
    void verifyBeforePost(PellamOfficialServices& services, const std::vector<PellamReference>& references,
                          QPointer<VideoEditProject> project, const std::optional<AICallContext>& context,
                          std::function<bool()> cancelled,
                          std::function<void(std::optional<PellamJobError>)> done) const;

    static constexpr const char* closedBeforeText =
        "The official project was closed before submission; no new POST was sent.";
    static constexpr const char* closedDuringText =
        "The official project was closed while checking its account; no new POST was sent.";
    static constexpr const char* sourcesChangedText =
        "Original reference files changed before the official POST. Prepare and review a new quote; no new POST was "
        "sent.";
    static constexpr const char* expiredText =
        "The official quote expired before submission. Obtain and review a fresh quote using a new operation key; no "
        "new POST was sent.";
    static constexpr const char* cancelledText = "Cancelled before the official POST; no new request was sent.";
};

}  // namespace tavlen
