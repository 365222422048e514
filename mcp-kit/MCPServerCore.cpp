/*
 * Handles JSON-RPC messages and decides for each whether to reply at once, hand a tool call to the
 * caller or stay silent. handle() checks the message and any protocol version in its _meta, then
 * dispatches by method. A forwarded ToolCall carries its id and modern flag, so toolCallResponse()
 * can later shape the answer without per-request state in this class. Tool lists come from the
 * shared override while it holds a catalogue, otherwise from the built-in one. The mutex guards
 * only the two legacy session fields.
 */
#include "mcp-kit/MCPServerCore.h"

#include "mcp-kit/MCPCatalog.h"
#include "mcp-kit/MCPInstructions.h"
#include "mcp-kit/MCPToolName.h"

#include <algorithm>

namespace mcpkit {

namespace {

constexpr std::string_view kProtocolVersionKey = "io.modelcontextprotocol/protocolVersion";
constexpr std::string_view kClientInfoKey = "io.modelcontextprotocol/clientInfo";
constexpr std::string_view kServerInfoKey = "io.modelcontextprotocol/serverInfo";
// One hour in milliseconds. The tool list uses the shorter toolListTTLms instead, since adopting a
// catalogue can change it while the process runs.
constexpr std::int64_t kLongTTLms = 3600000;

template <std::size_t N>
bool contains(const std::array<std::string_view, N>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

template <std::size_t N>
JSONValue textArray(const std::array<std::string_view, N>& list) {
    JSONValue::Array out;
    for (std::string_view text : list) out.emplace_back(text);
    return out;
}

JSONValue emptyObject() { return JSONValue(JSONValue::Object{}); }

// The "name" of an object member that is itself an object, when it is a string.
std::optional<std::string> nameIn(const JSONValue* holder, std::string_view key) {
    // toolsCall() passes the request's _meta straight in, and that is null when the request has
    // none.
    if (holder == nullptr) return std::nullopt;
    const JSONValue* info = (*holder)[key];
    if (info == nullptr || !info->isObject()) return std::nullopt;
    if (const std::string* name = info->stringMember("name")) return *name;
    return std::nullopt;
}

}  // namespace

MCPServerCore::Outcome MCPServerCore::Outcome::makeReply(JSONValue reply) {
    Outcome outcome;
    outcome.kind = Kind::reply;
    outcome.reply = std::move(reply);
    return outcome;
}

MCPServerCore::Outcome MCPServerCore::Outcome::makeCall(ToolCall call) {
    Outcome outcome;
    outcome.kind = Kind::callTool;
    outcome.call = std::move(call);
    return outcome;
}

JSONValue MCPServerCore::toolListChangedNotification() {
    return JSONValue::object({{"jsonrpc", "2.0"}, {"method", "notifications/tools/list_changed"}});
}

// An empty providers function becomes one that returns the empty set and a null catalogue becomes
// a fresh override, so the other methods call both without checks. The override is shared: when
// another owner adopts a catalogue into it, the next tool list shows it.
MCPServerCore::MCPServerCore(std::string serverVersion, ProvidersSource providers,
                             std::shared_ptr<MCPCatalogOverride> catalog)
    : serverVersion_(std::move(serverVersion)),
      providers_(providers ? std::move(providers) : ProvidersSource([] { return MCPProviderSet{}; })),
      catalog_(catalog ? std::move(catalog) : std::make_shared<MCPCatalogOverride>()) {}

JSONValue MCPServerCore::error(const JSONValue& id, std::int64_t code, std::string_view message,
                               const std::optional<JSONValue>& data) {
    JSONValue::Object body{{"code", code}, {"message", message}};
    // Without data the key is left out rather than sent as null.
    if (data) body.emplace("data", *data);
    return JSONValue::object({{"jsonrpc", "2.0"}, {"id", id}, {"error", JSONValue(std::move(body))}});
}

JSONValue MCPServerCore::success(const JSONValue& id, const JSONValue& result) {
    return JSONValue::object({{"jsonrpc", "2.0"}, {"id", id}, {"result", result}});
}

bool MCPServerCore::hasLegacySession() const {
    std::lock_guard guard(lock_);
    // The flag is needed because a client may initialize without giving a name, and that still
    // counts as a session.
    return legacyClientName_.has_value() || legacyInitialized_;
}

std::optional<std::string> MCPServerCore::legacyClientName() const {
    std::lock_guard guard(lock_);
    return legacyClientName_;
}

JSONValue MCPServerCore::serverInfo() const {
    return JSONValue::object({{"name", serverName}, {"title", "Orvik"}, {"version", serverVersion_}});
}

JSONValue MCPServerCore::decorated(const JSONValue& result, bool modern, bool cacheable, std::int64_t ttl) const {
    const JSONValue::Object* members = result.objectValue();
    // Legacy answers, and results that are not objects, go out unchanged; the fields below are for
    // stateless requests.
    if (!modern || members == nullptr) return result;
    JSONValue::Object out = *members;
    out.insert_or_assign("resultType", "complete");
    JSONValue::Object meta;
    // Entries the result already has in _meta are kept and only the server info key is set. A
    // _meta that is not an object is replaced.
    if (const JSONValue* own = result["_meta"]; own && own->objectValue()) meta = *own->objectValue();
    meta.insert_or_assign(std::string(kServerInfoKey), serverInfo());
    out.insert_or_assign("_meta", JSONValue(std::move(meta)));
    if (cacheable) {
        out.insert_or_assign("ttlMs", ttl);
        out.insert_or_assign("cacheScope", "private");
    }
    return out;
}

JSONValue MCPServerCore::toolList() const {
    // A held catalogue replaces the built-in list as a whole; the two are not merged.
    if (auto held = catalog_->toolsJSON(providers_())) return *held;
    return MCPCatalog::listJSON(providers_());
}

MCPServerCore::Outcome MCPServerCore::handle(const JSONValue& message) {
    // No id can be read from something that is not an object, so the error carries a null id.
    if (!message.isObject()) return Outcome::makeReply(error(JSONValue(), -32600, "Invalid Request"));
    const std::string* method = message.stringMember("method");
    // JSON-RPC responses have no method, so one that arrives here ends without an answer.
    if (method == nullptr) return Outcome::nothing();
    const JSONValue* idMember = message["id"];
    if (idMember == nullptr) return Outcome::nothing();  // notifications get no reply
    const JSONValue& id = *idMember;

    const JSONValue* paramsMember = message["params"];
    // meta below points into this local value, so it is valid only until handle() returns;
    // toolsCall() copies what it needs from it.
    const JSONValue params = paramsMember ? *paramsMember : emptyObject();
    const JSONValue* meta = params["_meta"];

    // Decided per request from its own _meta, not from the session. Naming "2026-07-28" there sets
    // it, no version leaves it false, and an unlisted version gets -32022 before any method runs.
    bool modern = false;
    if (meta != nullptr)
        if (const std::string* requested = meta->stringMember(kProtocolVersionKey)) {
            if (!contains(supportedVersions, *requested))
                return Outcome::makeReply(error(id, -32022, "Unsupported protocol version",
                                                JSONValue::object({{"supported", textArray(supportedVersions)},
                                                                   {"requested", *requested}})));
            modern = true;
        }

    if (*method == "initialize") return initialize(id, params);
    if (*method == "ping" || *method == "logging/setLevel") return Outcome::makeReply(success(id, emptyObject()));
    if (*method == "server/discover") {
        const JSONValue result = JSONValue::object({
            {"supportedVersions", textArray(supportedVersions)},
            {"capabilities", JSONValue::object({{"tools", emptyObject()}})},
            {"instructions", MCPInstructions::text(providers_())},
        });
        // Decorated as modern even when the request named no version in _meta.
        return Outcome::makeReply(success(id, decorated(result, true, true, kLongTTLms)));
    }
    if (*method == "tools/list")
        return Outcome::makeReply(
            success(id, decorated(JSONValue::object({{"tools", toolList()}}), modern, true, toolListTTLms)));
    // Resources, resource templates and prompts are answered with empty lists, so a client that
    // asks for them gets a valid result instead of "Method not found".
    if (*method == "resources/list")
        return Outcome::makeReply(success(
            id, decorated(JSONValue::object({{"resources", JSONValue(JSONValue::Array{})}}), modern, true, kLongTTLms)));
    if (*method == "resources/templates/list")
        return Outcome::makeReply(
            success(id, decorated(JSONValue::object({{"resourceTemplates", JSONValue(JSONValue::Array{})}}), modern,
                                  true, kLongTTLms)));
    if (*method == "prompts/list")
        return Outcome::makeReply(success(
            id, decorated(JSONValue::object({{"prompts", JSONValue(JSONValue::Array{})}}), modern, true, kLongTTLms)));
    if (*method == "tools/call") return toolsCall(id, params, meta, modern);
    return Outcome::makeReply(error(id, -32601, "Method not found: " + *method));
}

MCPServerCore::Outcome MCPServerCore::initialize(const JSONValue& id, const JSONValue& params) {
    const std::string* requested = params.stringMember("protocolVersion");
    // A known legacy version is echoed; anything else gets the first entry, so legacyVersions must
    // keep its preferred version in front. "2025-03-26" returns itself, while "2026-07-28" is not
    // in that list and returns "2025-11-25".
    const std::string version =
        requested && contains(legacyVersions, *requested) ? *requested : std::string(legacyVersions.front());
    {
        // The block ends the lock before providers_() runs, so the caller's function is not called
        // with the mutex held. A second initialize overwrites the name, clearing it if the new
        // request has none.
        std::lock_guard guard(lock_);
        legacyClientName_ = nameIn(&params, "clientInfo");
        legacyInitialized_ = true;
    }
    const JSONValue result = JSONValue::object({
        {"protocolVersion", version},
        {"capabilities", JSONValue::object({{"tools", JSONValue::object({{"listChanged", true}})}})},
        {"serverInfo", serverInfo()},
        {"instructions", MCPInstructions::text(providers_())},
    });
    return Outcome::makeReply(success(id, result));
}

MCPServerCore::Outcome MCPServerCore::toolsCall(const JSONValue& id, const JSONValue& params, const JSONValue* meta,
                                                bool modern) {
    const std::string* name = params.stringMember("name");
    if (name == nullptr) return Outcome::makeReply(error(id, -32602, "tools/call needs a tool name"));
    // A name passes if either source knows it, so a tool that exists only in the adopted catalogue
    // can still be forwarded.
    if (!toolNameFromRaw(*name) && !catalog_->knows(*name))
        return Outcome::makeReply(error(id, -32602, "Unknown tool: " + *name));
    ToolCall call;
    call.id = id;
    call.name = *name;
    const JSONValue* arguments = params["arguments"];
    call.arguments = arguments ? *arguments : emptyObject();
    call.modern = modern;
    // A stateless request names its client in its own _meta; a legacy one relies on the name
    // stored by initialize().
    call.client = modern ? nameIn(meta, kClientInfoKey) : legacyClientName();
    return Outcome::makeCall(std::move(call));
}

JSONValue MCPServerCore::toolCallResponse(const ToolCall& call, const JSONValue& result) const {
    // Tool results are never marked cacheable, so the ttl of 0 is not used.
    return success(call.id, decorated(result, call.modern, false, 0));
}

}  // namespace mcpkit
