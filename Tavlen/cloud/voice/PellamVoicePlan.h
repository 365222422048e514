#pragma once
// How a voice-over script is spoken by the cloud: the catalogue model, the language code sent
// with every batch, and the batches, each with its job request already built (one idempotency
// key each). Made once when a run starts, stored in the run's checkpoint. Pure computation on
// values: sends and stores nothing; any thread.
#include "Tavlen/cloud/catalog/PellamModel.h"
#include "Tavlen/cloud/jobs/PellamJobRequest.h"
#include "Tavlen/cloud/voice/PellamVoiceBatch.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace tavlen {

struct PellamVoicePlan {
    struct Batch {
        PellamVoiceBatch speech;
        PellamJobRequest request;
        bool operator==(const Batch&) const = default;
    };

    // A refused plan; its message is the user-readable description.
    class Problem : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    PellamModel model;
    std::string language;
    std::vector<Batch> batches;  // never empty for a plan that was made

    bool operator==(const PellamVoicePlan&) const = default;

    // Throws Problem, or passes PellamVoiceBatch::Problem on.
    static PellamVoicePlan make(const std::vector<std::string>& lines, const PellamModel& model,
                                const std::string& voice, const std::string& language);
    // The cloning model's code of a language tag ("en-GB" → "en_gb", "zh-Hans" → "cmn", "pt-PT" → "pt").
    static std::string cloneLanguageCode(const std::string& tag);

    // {"model": coded model, "language": s, "batches": [{"speech": …, "request": stored request}]}.
    mcpkit::JSONValue storedValue() const;
    // All five keys required; throws PellamStoredFormError naming the key path.
    static PellamVoicePlan fromStored(const mcpkit::JSONValue& value);
};

}  // namespace tavlen
