#pragma once
// The records of one bridge exchange between the helper and the application: one request
// line from the helper, one response line from the application, on a fresh connection.
// Readers are strict: a missing required member or a wrong JSON type makes the record
// unreadable as a whole.

#include "mcp-kit/JSONValue.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mcpkit::MCPBridge {

inline constexpr std::int64_t version = 1;

// Longest line either end reads.
inline constexpr std::size_t maximumLineBytes = 67108864;
// The application's answer to a tool call beyond the calls it serves at once. The call was not
// started, so the helper may send it again.
inline constexpr std::string_view busyText =
    "Not done: Orvik is already serving many AI calls. Nothing was changed. Wait for the earlier calls to finish, "
    "then call again.";

inline constexpr std::string_view probeTool = "_tavlen_probe";
inline constexpr std::string_view catalogTool = "_tavlen_catalog";

enum class CallState { waiting, running, finished, dropped, unknown };

std::string_view rawValue(CallState state) noexcept;
std::optional<CallState> callStateFromRaw(std::string_view raw) noexcept;

struct Health {
    std::optional<double> mainThreadStuckSeconds;
    std::optional<CallState> call;

    Health() = default;
    Health(std::optional<double> mainThreadStuckSeconds, std::optional<CallState> call)
        : mainThreadStuckSeconds(mainThreadStuckSeconds), call(call) {}

    JSONValue json() const;
    static std::optional<Health> fromJSON(const JSONValue& value);

    friend bool operator==(const Health&, const Health&) = default;
};

struct ProjectStamp {
    std::string token;  // "<run>-<more>"
    std::optional<std::string> path;
    std::string name;
    std::optional<std::string> id;  // "p1", "p2", ...

    ProjectStamp() = default;
    ProjectStamp(std::string token, std::optional<std::string> path, std::string name,
                 std::optional<std::string> id)
        : token(std::move(token)), path(std::move(path)), name(std::move(name)), id(std::move(id)) {}

    // The application run that issued the stamp: the token up to its first "-".
    std::string run() const;
    // Equal tokens, or both paths present and equal once standardized.
    bool isSameProject(const ProjectStamp& other) const;

    JSONValue json() const;
    static std::optional<ProjectStamp> fromJSON(const JSONValue& value);

    friend bool operator==(const ProjectStamp&, const ProjectStamp&) = default;
};

struct Request {
    std::int64_t bridge = version;
    std::string id;
    std::string tool;
    JSONValue arguments;
    std::optional<std::string> client;
    std::optional<ProjectStamp> project;
    std::optional<std::string> session;

    Request() = default;
    Request(std::string id, std::string tool, JSONValue arguments, std::optional<std::string> client = {},
            std::optional<ProjectStamp> project = {}, std::optional<std::string> session = {});

    JSONValue json() const;
    static std::optional<Request> fromJSON(const JSONValue& value);
    // The JSON text of one line (without the line feed); throws JSONError for a non-finite number.
    std::string encoded() const;
    // Absent when the bytes are not JSON or not a readable request.
    static std::optional<Request> decode(std::string_view bytes);

    friend bool operator==(const Request&, const Request&) = default;
};

struct Response {
    std::int64_t bridge = version;
    std::string id;
    JSONValue result;
    std::optional<ProjectStamp> project;
    std::optional<Health> health;
    std::optional<std::string> catalog;

    Response() = default;
    Response(std::string id, JSONValue result, std::optional<ProjectStamp> project = {},
             std::optional<Health> health = {}, std::optional<std::string> catalog = {});

    JSONValue json() const;
    static std::optional<Response> fromJSON(const JSONValue& value);
    std::string encoded() const;
    // The same text, with `knownText` copied in where the response holds the very array or object
    // `known` (its own text, written before): a large result sent again is not escaped again.
    std::string encoded(const JSONValue& known, std::string_view knownText) const;
    static std::optional<Response> decode(std::string_view bytes);
    // The same, taking `known` wherever its text `knownText` stands in the bytes
    // (JSONValue::decode(bytes, known, knownText)).
    static std::optional<Response> decode(std::string_view bytes, const JSONValue& known, std::string_view knownText);

    friend bool operator==(const Response&, const Response&) = default;
};

// {"content": [{"type": "text", "text": text}], "isError": isError}
JSONValue textResult(std::string_view text, bool isError);
JSONValue textResult(const char* text, bool isError);
// The same, keeping the text given instead of a copy of it.
JSONValue textResult(std::string&& text, bool isError);

// The result with a text item holding the note put first in its "content".
JSONValue addingNote(std::string_view note, const JSONValue& result);

inline constexpr std::string_view relaunchNote =
    "Note: Orvik was not running, so it was just started. Nothing from before is open: call "
    "open_folder and open_project again before using earlier paths or ids (and set_view background "
    "again if you were working in the background).";

// "." and ".." resolved, repeated and trailing separators dropped; links are not followed.
std::string standardizedPath(std::string_view path);

// The home folder the user database records for the real user id, else the process's own
// (platform::Places::home): both ends compute the socket path and marker file from it, whatever
// $HOME each was started with.
std::string realHomeDirectory();

// platform::Places::runtimeHome(<bundle>, home)/mcp.sock; a path of 104 bytes or more moves to
// /tmp/tavlen-mcp-<uid>-<fnv1a64(that path)>.sock, one name per folder and at most 52 bytes long.
// Both ends call this one function.
std::string socketPath(std::string_view bundleIdentifier, std::string_view home);

// `path` itself when it is shorter than `limit` bytes, else /tmp/<prefix>-<uid>-<fnv1a64(path)>.sock:
// named after the whole long path, so that every folder keeps a socket of its own.
std::string socketPathThatFits(const std::string& path, std::string_view prefix, std::size_t limit);

}  // namespace mcpkit::MCPBridge
