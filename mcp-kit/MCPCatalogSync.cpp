/*
 * Identifies a tool catalogue by a hash of its encoded text and holds a newer catalogue received
 * from the application. needsRefresh() compares an offered fingerprint first with the built-in
 * one, then with the held one. adopt() replaces fingerprint, tools and notice flag together under
 * the mutex; from then on toolsJSON() and knows() answer from the held list, and
 * takeRefreshNotice() reports the change.
 */
#include "mcp-kit/MCPCatalogSync.h"

#include "mcp-kit/FNV1a.h"
#include "mcp-kit/MCPCatalog.h"
#include "mcp-kit/MCPToolName.h"

#include <charconv>

namespace mcpkit {

namespace MCPCatalogSync {

std::string fingerprint(std::string_view encodedTools) {
    char buffer[17];
    // A 64-bit value needs at most 16 hex digits, so the buffer is large enough. to_chars writes
    // no terminator and no leading zeros, so the text ends at result.ptr and can be shorter than
    // 16 characters.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, fnv1a64(encodedTools), 16);
    return std::string(buffer, result.ptr);
}

const std::string& fingerprint() {
    static const std::string value = fingerprint(MCPCatalog::listJSON().encodedString());
    return value;
}

JSONValue catalogResult() {
    return JSONValue::object({
        {"fingerprint", fingerprint()},
        {"tools", MCPCatalog::listJSON()},
        {"providers", JSONValue(JSONValue::Object{})},
    });
}

JSONValue statusJSON() {
    return JSONValue::object({{"tool_count", kToolCount}, {"fingerprint", fingerprint()}});
}

}  // namespace MCPCatalogSync

bool MCPCatalogOverride::needsRefresh(const std::optional<std::string>& appFingerprint) const {
    if (!appFingerprint || *appFingerprint == MCPCatalogSync::fingerprint()) return false;
    std::lock_guard guard(lock_);
    return !fingerprint_ || *fingerprint_ != *appFingerprint;
}

bool MCPCatalogOverride::adopt(const JSONValue& catalogue) {
    const std::string* fingerprint = catalogue.stringMember("fingerprint");
    const JSONValue* tools = catalogue["tools"];
    if (fingerprint == nullptr || tools == nullptr || tools->arrayValue() == nullptr || tools->arrayValue()->empty())
        return false;
    // Collected outside the lock and swapped in at the end, so a tool without a string name, even
    // the last one, leaves the held catalogue untouched.
    std::vector<std::pair<std::string, JSONValue>> collected;
    for (const JSONValue& tool : *tools->arrayValue()) {
        const std::string* name = tool.stringMember("name");
        if (name == nullptr) return false;
        collected.emplace_back(*name, tool);
    }
    std::lock_guard guard(lock_);
    fingerprint_ = *fingerprint;
    tools_ = std::move(collected);
    pendingNotice_ = true;
    return true;
}

bool MCPCatalogOverride::takeRefreshNotice() {
    std::lock_guard guard(lock_);
    // Reading and clearing happen in one locked step, so two callers cannot both receive the same
    // notice.
    return std::exchange(pendingNotice_, false);
}

bool MCPCatalogOverride::isActive() const {
    std::lock_guard guard(lock_);
    return fingerprint_.has_value();
}

std::optional<JSONValue> MCPCatalogOverride::toolsJSON(const MCPProviderSet&) const {
    // The held list already carries every provider's tools, as the built-in listing does.
    std::lock_guard guard(lock_);
    if (!fingerprint_) return std::nullopt;
    JSONValue::Array list;
    list.reserve(tools_.size());
    for (const auto& tool : tools_) list.push_back(tool.second);
    return JSONValue(std::move(list));
}

bool MCPCatalogOverride::knows(std::string_view name) const {
    std::lock_guard guard(lock_);
    for (const auto& tool : tools_)
        if (tool.first == name) return true;
    return false;
}

}  // namespace mcpkit
