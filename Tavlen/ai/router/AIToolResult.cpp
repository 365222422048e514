#include "Tavlen/ai/router/AIToolResult.h"

#include "core/coding/Base64.h"

#include <string>
#include <vector>

namespace tavlen {

using mcpkit::JSONValue;

namespace {

// The same value, not merely an equal one: arrays and objects are shared when copied.
bool isSameValue(const JSONValue& a, const JSONValue& b) {
    if (a.objectValue() || b.objectValue()) return a.objectValue() == b.objectValue();
    if (a.arrayValue() || b.arrayValue()) return a.arrayValue() == b.arrayValue();
    return false;
}

// payload.encodedData(), with the known member's text copied in. The object is written as the
// encoder writes one: its members in key order, compact.
std::string encodedWithKnownText(const JSONValue& payload, const AIToolResult::KnownText& known) {
    const JSONValue::Object* members = payload.objectValue();
    const auto at = members ? members->find(known.key) : JSONValue::Object::const_iterator();
    if (!members || at == members->end() || !known.text || !isSameValue(at->second, known.value))
        return payload.encodedData();
    std::vector<std::string> parts;
    std::size_t size = 2;
    for (auto member = members->begin(); member != members->end(); ++member) {
        std::string part = JSONValue(member->first).encodedData();
        part.push_back(':');
        if (member != at) part += member->second.encodedData();
        size += part.size() + 1 + (member == at ? known.text->size() : 0);
        parts.push_back(std::move(part));
    }
    std::string text;
    text.reserve(size);
    text.push_back('{');
    std::size_t i = 0;
    for (auto member = members->begin(); member != members->end(); ++member, ++i) {
        if (i > 0) text.push_back(',');
        text += parts[i];
        if (member == at) text += *known.text;
    }
    text.push_back('}');
    return text;
}

}  // namespace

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
    return ok(JSONValue::object(members));
}

JSONValue AIToolResult::resultJSON() const {
    std::string text;
    try {
        text = knownText ? encodedWithKnownText(payload, *knownText) : payload.encodedData();
    } catch (const mcpkit::JSONError&) {
        // A number that is not finite has no JSON spelling; the answer says so in words rather
        // than "null", and whether the call changed the project.
        return mcpkit::MCPBridge::textResult(
            std::string("Orvik could not put this answer into words: it held a number that is not finite. ") +
                (changedProject ? "The call itself was done; call get_timeline to see the project as it is now."
                                : "Nothing was changed."),
            true);
    }
    if (images.empty()) return mcpkit::MCPBridge::textResult(std::move(text), isError);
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
    object["error"] = message();
    object["changed"] = false;
    return mcpkit::MCPBridge::textResult(JSONValue(std::move(object)).encodedString(), true);
}

}  // namespace tavlen
