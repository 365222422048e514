#pragma once
// What a tool body gives back, and how it fails. The router turns both into the bridge result.
#include "mcp-kit/JSONValue.h"
#include "mcp-kit/MCPBridge.h"
#include "model/timeline/AIToolFailure.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {

class AIAnswerMemo;

struct AIToolResult {
    mcpkit::JSONValue payload;
    bool isError = false;
    bool changedProject = false;
    // A change that takes the project back to where its round of AI work began (the round undo):
    // it is no change of that round, which has nothing left to undo afterwards.
    bool restoresRound = false;
    std::vector<std::string> images;  // JPEG bytes, returned to the AI after the text
    std::optional<mcpkit::MCPBridge::ProjectStamp> stamp;

    // A value in the payload whose JSON text is known already (a large report answered again and
    // again): wherever the payload holds that very value, its text is copied, not written.
    struct KnownText {
        mcpkit::JSONValue value;
        std::shared_ptr<const std::string> text;
    };
    std::optional<KnownText> knownText;

    static AIToolResult ok(mcpkit::JSONValue payload, bool changedProject = false);
    static AIToolResult error(const std::string& message);
    static AIToolResult needsConfirmation(const std::string& question, const std::string& token, int minutes,
                                          const std::optional<std::string>& refusal);

    // The tool result as the helper forwards it to the client. A large text answer is kept in
    // the memo (the shared one unless given), and an answer that would be written as the very
    // same text is the kept result itself.
    mcpkit::JSONValue resultJSON() const;
    mcpkit::JSONValue resultJSON(AIAnswerMemo& memo) const;
};

// A failure worded for the AI, thrown by tool bodies and answered as an error result. A lower
// layer's AIToolFailure is answered like one of these without details.
class AIToolError : public AIToolFailure {
public:
    explicit AIToolError(const std::string& message, std::optional<mcpkit::JSONValue> details = {})
        : AIToolFailure(message), details(std::move(details)) {}
    // The error result: the message as text, or the details with "error" and "changed" set.
    mcpkit::JSONValue resultJSON() const;
    std::optional<mcpkit::JSONValue> details;

    // A refusal answered as a JSON error object that carries only its message.
    static AIToolError refusal(const std::string& message) {
        return AIToolError(message, mcpkit::JSONValue(mcpkit::JSONValue::Object{}));
    }
};

}  // namespace tavlen
