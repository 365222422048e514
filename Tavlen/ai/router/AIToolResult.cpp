/*
 * Shapes what a tool call sends back: the factories fill an AIToolResult, and resultJSON writes it
 * as the answer for the client. An array or object without images is first looked up in the memo,
 * encoded only on a miss and then handed to the memo for the next equal answer; an answer with
 * images is built afresh. An AIToolError writes its own answer and does not use the memo.
 */
#include "Tavlen/ai/router/AIToolResult.h"

#include "Tavlen/ai/router/AIAnswerMemo.h"
#include "core/coding/Base64.h"

namespace tavlen {

using mcpkit::JSONValue;


AIToolResult AIToolResult::ok(JSONValue payload, bool changedProject) {
    AIToolResult result;
    result.payload = std::move(payload);
    result.changedProject = changedProject;
    return result;
}

AIToolResult AIToolResult::error(const std::string& message) {
    AIToolResult result;
    result.payload = JSONValue::object({{"error", message}});
    result.isError = true;
    return result;
}

AIToolResult AIToolResult::needsConfirmation(const std::string& question, const std::string& token, int minutes,
                                             const std::optional<std::string>& refusal) {
    JSONValue::Members members{
        {"status", "needs_confirmation"},
        {"question", question},
        {"confirm_token", token},
        {"valid_for_minutes", minutes},
        {"next_step",
         "Ask the user this question in their conversation language, translating permission labels using "
         "get_settings when relevant. Only if they agree, call the same tool again with the same arguments plus "
         "this confirm_token. It is good for one call within valid_for_minutes; asking again before the user "
         "answers returns the same code. Never guess or reuse a token."}};
    if (refusal) members.emplace_back("confirm_token_refused", *refusal);
    // A question is neither an error nor a change, so it goes through ok with changedProject left
    // false.
    return ok(JSONValue::object(members));
}

JSONValue AIToolResult::resultJSON() const { return resultJSON(AIAnswerMemo::shared()); }

JSONValue AIToolResult::resultJSON(AIAnswerMemo& memo) const {
    const bool known = knownText && knownText->text;
    std::optional<AIAnswerMemo::Source> source;
    // Only arrays and objects: copying them into the source shares their storage.
    if (images.empty() && (payload.isObject() || payload.isArray())) {
        // isError is part of the source because the same payload gives a different result as an
        // error than as a success.
        source = AIAnswerMemo::Source{payload, isError, known ? knownText->value : JSONValue(),
                                      known ? knownText->text : nullptr};
        // A hit returns before the payload is encoded, which is the costly step for a large
        // report.
        if (auto kept = memo.find(*source)) return std::move(*kept);
    }
    std::string text;
    // A throw leaves before memo.keep, so the failure answer is not kept.
    try {
        text = known ? payload.encodedData(knownText->value, *knownText->text) : payload.encodedData();
    } catch (const mcpkit::JSONError&) {
        // A number that is not finite has no JSON spelling; the answer says so in words rather
        // than "null", and whether the call changed the project.
        return mcpkit::MCPBridge::textResult(
            std::string("Orvik could not put this answer into words: it held a number that is not finite. ") +
                (changedProject ? "The call itself was done; call get_timeline to see the project as it is now."
                                : "Nothing was changed."),
            true);
    }
    if (images.empty()) {
        // Read before the move below, after which text can no longer be relied on for its length.
        const std::size_t bytes = text.size();
        JSONValue result = mcpkit::MCPBridge::textResult(std::move(text), isError);
        if (source) memo.keep(std::move(*source), result, bytes);
        return result;
    }
    // With images the content list is built by hand: the text first, then one base64 entry for
    // each image, in their order.
    JSONValue::Array content;
    content.push_back(JSONValue::object({{"type", "text"}, {"text", std::move(text)}}));
    for (const std::string& image : images)
        content.push_back(
            JSONValue::object({{"type", "image"}, {"data", base64::encode(image)}, {"mimeType", "image/jpeg"}}));
    return JSONValue::object({{"content", JSONValue(std::move(content))}, {"isError", isError}});
}

JSONValue AIToolError::resultJSON() const {
    const JSONValue::Object* members = details ? details->objectValue() : nullptr;
    if (!members || members->empty()) return mcpkit::MCPBridge::textResult(message(), true);
    JSONValue::Object object = *members;
    // Set after the copy, so these two replace members of the same names, while the stored details
    // stay as they were: details of {"id": 5} go out with "id", "error" and "changed".
    object["error"] = message();
    object["changed"] = false;
    return mcpkit::MCPBridge::textResult(JSONValue(std::move(object)).encodedString(), true);
}

}  // namespace tavlen
