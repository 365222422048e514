#pragma once
// The registry that runs a paid generation at most once per idempotency key. A key is bound to
// the inputs and project it was first used with; a repeat of the same call gets the first call's
// stored answer instead of a second job, the same key with other inputs is refused, and a repeat
// that arrives while the first call is still being prepared is refused without starting
// anything. In memory for the life of the process, main thread only, no lock.
#include "Tavlen/ai/router/AIToolResult.h"
#include "mcp-kit/JSONValue.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tavlen {

class VideoEditProject;

class PellamGenerationRequests {
public:
    // Longest idempotency key, in UTF-16 code units.
    static constexpr std::size_t mostKeyUnits = 128;

    struct Entry {
        // What the key is bound to: the caller's description of the inputs and the project.
        mcpkit::JSONValue identity;
        // The answer once a job was started; none while the operation is being prepared.
        std::optional<AIToolResult> result;
    };

    // The one registry of this run of the application, made empty on first use.
    static PellamGenerationRequests& shared();

    // Binds the key under the scope (the generate tool's scope is empty, the paid film tool has
    // its own) before anything is quoted, reserved or submitted. Nothing when the key was free
    // and is now bound; the stored answer when the same operation was already answered. Throws
    // AIToolError with empty details for an empty or over-long key, a key still being prepared
    // and a key bound to another identity; a refused claim changes nothing.
    std::optional<AIToolResult> claim(const std::string& key, const std::string& scope,
                                      const mcpkit::JSONValue& identity);
    // Stores the answer of a started operation, replacing an earlier one; nothing for a key
    // without an entry.
    void update(const std::string& key, const std::string& scope, AIToolResult result);
    // Frees a key whose operation never started; an answered entry stays as it is.
    void release(const std::string& key, const std::string& scope);
    // `update`, only for an answer whose "status" is "started" with a non-empty "job_id".
    void recordStarted(const std::string& key, const std::string& scope, const AIToolResult& result);

    // The entry of a key, or null.
    const Entry* entry(const std::string& key, const std::string& scope) const;
    std::size_t size() const { return entries_.size(); }

    // How an identity names a project: the token of the project's stamp, made from this run and
    // the project's document generation, which is new whenever a document is opened into the
    // project and never comes back within the run. An address could be reused by the next
    // project opened after this one closed, and so could bind its calls to the old one's key.
    static std::string projectID(const VideoEditProject& project);

    static constexpr std::string_view badKeyText = "idempotency_key must contain 1\u2013128 characters.";
    static constexpr std::string_view preparingText =
        "The original operation is preparing; reuse this idempotency_key later. No second job was started.";
    static constexpr std::string_view otherInputsText =
        "This idempotency_key is already bound to different inputs/project. Query the original job; a new "
        "operation needs a new key and approved budget.";

private:
    static std::string mapKey(const std::string& key, const std::string& scope) { return scope + ":" + key; }

    std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace tavlen
