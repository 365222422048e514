/*
 * Keeps one map of entries, each bound first and answered later. A caller claims a key before
 * doing any work, then either records the started answer or releases the key. An entry without a
 * result means the work is still under way, and that is the state claim refuses and release may
 * erase. Answered entries are not erased here, so repeats keep finding them.
 */
#include "Tavlen/ai/cloud/PellamGenerationRequests.h"

#include "Tavlen/cloud/tasks/AppRunID.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "platform/text/Spaces.h"
#include "platform/text/Utf16.h"

namespace tavlen {

using mcpkit::JSONValue;

namespace {

// Must not return: claim dereferences the stored result right after its last refusal.
[[noreturn]] void generationRequestsRefuse(std::string_view text) {
    throw AIToolError(std::string(text), JSONValue(JSONValue::Object{}));
}

}  // namespace

PellamGenerationRequests& PellamGenerationRequests::shared() {
    static PellamGenerationRequests registry;
    return registry;
}

// The limit counts UTF-16 units, so an emoji outside the basic plane uses two of the 128.
std::optional<AIToolResult> PellamGenerationRequests::claim(const std::string& key, const std::string& scope,
                                                            const JSONValue& identity) {
    // The length is checked before the key is trimmed, so a key of spaces of any length is
    // refused with the same text.
    if (platform::text::utf16Length(key) > static_cast<std::int64_t>(mostKeyUnits) ||
        platform::text::trimWhiteSpace(key).empty())
        generationRequestsRefuse(badKeyText);
    // Bound as given, not trimmed: " a" and "a" are two keys.
    auto [at, inserted] = entries_.try_emplace(mapKey(key, scope), Entry{identity, std::nullopt});
    // try_emplace leaves an existing entry untouched, so one lookup both tests the key and binds
    // it.
    if (inserted) return std::nullopt;
    const Entry& bound = at->second;
    // Identity is compared before the result, so other inputs never receive this key's answer,
    // even once it is stored.
    if (!(bound.identity == identity)) generationRequestsRefuse(otherInputsText);
    if (!bound.result) generationRequestsRefuse(preparingText);
    return *bound.result;
}

void PellamGenerationRequests::update(const std::string& key, const std::string& scope, AIToolResult result) {
    auto at = entries_.find(mapKey(key, scope));
    if (at != entries_.end()) at->second.result = std::move(result);
}

// Once released, the key can be claimed again, with other inputs too. The result test matters:
// erasing an answered entry would let a repeat start a second job.
void PellamGenerationRequests::release(const std::string& key, const std::string& scope) {
    auto at = entries_.find(mapKey(key, scope));
    if (at != entries_.end() && !at->second.result) entries_.erase(at);
}

// Any other answer leaves the entry unanswered, so the key stays refused as preparing until it is
// released.
void PellamGenerationRequests::recordStarted(const std::string& key, const std::string& scope,
                                             const AIToolResult& result) {
    const std::string* status = result.payload.stringMember("status");
    const std::string* job = result.payload.stringMember("job_id");
    if (status && *status == "started" && job && !job->empty()) update(key, scope, result);
}

// The pointer stays valid while other keys come and go, but not past this key's release.
const PellamGenerationRequests::Entry* PellamGenerationRequests::entry(const std::string& key,
                                                                       const std::string& scope) const {
    auto at = entries_.find(mapKey(key, scope));
    return at == entries_.end() ? nullptr : &at->second;
}

std::string PellamGenerationRequests::projectID(const VideoEditProject& project) {
    return appProjectToken(project.documentGeneration());
}

}  // namespace tavlen
