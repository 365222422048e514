#pragma once
// The helper's JSON-RPC method handling. It does no input or output: the main loop hands it
// one decoded message at a time and writes replies or forwards tool calls as told.

#include "mcp-kit/JSONValue.h"
#include "mcp-kit/MCPCatalogSync.h"
#include "mcp-kit/MCPProvider.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace mcpkit {

class MCPServerCore {
public:
    // A tools/call to forward to the application.
    struct ToolCall {
        JSONValue id;         // as received, of any type
        std::string name;     // wire name
        JSONValue arguments;  // as received; {} when missing
        std::optional<std::string> client;
        bool modern = false;  // came as a stateless request

        friend bool operator==(const ToolCall&, const ToolCall&) = default;
    };

    struct Outcome {
        enum class Kind { reply, callTool, none };
        Kind kind = Kind::none;
        JSONValue reply;  // for reply
        ToolCall call;    // for callTool

        static Outcome makeReply(JSONValue reply);
        static Outcome makeCall(ToolCall call);
        static Outcome nothing() { return {}; }
    };

    using ProvidersSource = std::function<MCPProviderSet()>;

    static constexpr std::array<std::string_view, 4> legacyVersions{"2025-11-25", "2025-06-18", "2025-03-26",
                                                                    "2024-11-05"};
    static constexpr std::array<std::string_view, 1> modernVersions{"2026-07-28"};
    static constexpr std::array<std::string_view, 5> supportedVersions{"2026-07-28", "2025-11-25", "2025-06-18",
                                                                       "2025-03-26", "2024-11-05"};
    static constexpr std::string_view serverName = "orvik";
    static constexpr std::int64_t toolListTTLms = 60000;

    // {"jsonrpc": "2.0", "method": "notifications/tools/list_changed"}
    static JSONValue toolListChangedNotification();

    MCPServerCore(std::string serverVersion, ProvidersSource providers,
                  std::shared_ptr<MCPCatalogOverride> catalog);

    Outcome handle(const JSONValue& message);
    JSONValue toolCallResponse(const ToolCall& call, const JSONValue& result) const;

    static JSONValue error(const JSONValue& id, std::int64_t code, std::string_view message,
                           const std::optional<JSONValue>& data = std::nullopt);
    static JSONValue success(const JSONValue& id, const JSONValue& result);

    bool hasLegacySession() const;
    const std::shared_ptr<MCPCatalogOverride>& catalog() const noexcept { return catalog_; }
    const std::string& serverVersion() const noexcept { return serverVersion_; }
    std::optional<std::string> legacyClientName() const;

private:
    JSONValue serverInfo() const;
    JSONValue decorated(const JSONValue& result, bool modern, bool cacheable, std::int64_t ttl) const;
    Outcome initialize(const JSONValue& id, const JSONValue& params);
    Outcome toolsCall(const JSONValue& id, const JSONValue& params, const JSONValue* meta, bool modern);
    JSONValue toolList() const;

    const std::string serverVersion_;
    const ProvidersSource providers_;
    const std::shared_ptr<MCPCatalogOverride> catalog_;
    mutable std::mutex lock_;
    std::optional<std::string> legacyClientName_;
    bool legacyInitialized_ = false;
};

}  // namespace mcpkit
