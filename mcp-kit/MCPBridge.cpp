/*
 * Turns bridge records into JSON lines and back, builds tool results and works out where the
 * socket lies. Outgoing records pass through json() and then encoded(). Incoming bytes are parsed
 * by decode() and handed to fromJSON(), whose small readers report the first bad member, so a
 * caller gets a whole record or none. Optional members are left out when absent, and a null one
 * reads as absent.
 */
#include "mcp-kit/MCPBridge.h"

#include "mcp-kit/FNV1a.h"
#include "platform/system/Places.h"

#include <vector>

#include <unistd.h>

namespace mcpkit::MCPBridge {

namespace {

// A member that may be absent: missing and null are absent; any other non-string is a
// reading failure (false).
bool optionalString(const JSONValue& object, std::string_view key, std::optional<std::string>& out) {
    // `out` is set only when a string is found. Callers pass a member of a freshly made record, so
    // an absent member stays empty there.
    const JSONValue* member = object[key];
    if (member == nullptr || member->isNull()) return true;
    const std::string* text = member->stringValue();
    if (text == nullptr) return false;
    out = *text;
    return true;
}

bool requiredString(const JSONValue& object, std::string_view key, std::string& out) {
    const std::string* text = object.stringMember(key);
    if (text == nullptr) return false;
    out = *text;
    return true;
}

// A number that intValue() cannot give as an integer fails just as a missing member does.
bool requiredInteger(const JSONValue& object, std::string_view key, std::int64_t& out) {
    const JSONValue* member = object[key];
    if (member == nullptr) return false;
    const auto value = member->intValue();
    if (!value) return false;
    out = *value;
    return true;
}

// A missing or null member succeeds and leaves `out` empty, but one that Record::fromJSON refuses
// fails. A malformed "project" therefore rejects the whole request instead of passing for a
// request without a project.
template <class Record>
bool optionalRecord(const JSONValue& object, std::string_view key, std::optional<Record>& out) {
    const JSONValue* member = object[key];
    if (member == nullptr || member->isNull()) return true;
    out = Record::fromJSON(*member);
    return out.has_value();
}

template <class Record>
std::optional<Record> decodeRecord(std::string_view bytes) {
    // Only JSONError counts as unreadable input; other exceptions, such as std::bad_alloc, go on
    // to the caller.
    try {
        return Record::fromJSON(JSONValue::decode(bytes));
    } catch (const JSONError&) {
        return std::nullopt;
    }
}

}  // namespace

// These words travel between the two ends, so changing one stops an end built with the old word
// from reading the record.
std::string_view rawValue(CallState state) noexcept {
    switch (state) {
        case CallState::waiting: return "waiting";
        case CallState::running: return "running";
        case CallState::finished: return "finished";
        case CallState::dropped: return "dropped";
        case CallState::unknown: return "unknown";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new state is not handled.
    return "unknown";
}

std::optional<CallState> callStateFromRaw(std::string_view raw) noexcept {
    // Searches through rawValue() so that the spellings stand in one place. A new state must join
    // this list too, or it would be written but refused when read back.
    for (CallState state : {CallState::waiting, CallState::running, CallState::finished, CallState::dropped,
                            CallState::unknown})
        if (rawValue(state) == raw) return state;
    return std::nullopt;
}

// ---------------------------------------------------------------- Health

JSONValue Health::json() const {
    JSONValue::Object o;
    if (mainThreadStuckSeconds) o.emplace("mainThreadStuckSeconds", *mainThreadStuckSeconds);
    if (call) o.emplace("call", rawValue(*call));
    return o;
}

std::optional<Health> Health::fromJSON(const JSONValue& value) {
    if (!value.isObject()) return std::nullopt;
    Health health;
    if (const JSONValue* stuck = value["mainThreadStuckSeconds"]; stuck && !stuck->isNull()) {
        if (!stuck->isNumber()) return std::nullopt;
        health.mainThreadStuckSeconds = stuck->doubleValue();
    }
    std::optional<std::string> call;
    if (!optionalString(value, "call", call)) return std::nullopt;
    if (call) {
        health.call = callStateFromRaw(*call);
        // An unknown state word makes the health record unreadable, and through optionalRecord the
        // whole response that carries it.
        if (!health.call) return std::nullopt;
    }
    return health;
}

// ---------------------------------------------------------------- ProjectStamp

std::string ProjectStamp::run() const { return token.substr(0, token.find('-')); }

// Name and id play no part, unlike in operator==. With different tokens, "/a/./b" and "/a/b" still
// match, while a stamp without a path can match by token alone.
bool ProjectStamp::isSameProject(const ProjectStamp& other) const {
    if (token == other.token) return true;
    if (!path || !other.path) return false;
    return standardizedPath(*path) == standardizedPath(*other.path);
}

JSONValue ProjectStamp::json() const {
    JSONValue::Object o{{"token", token}, {"name", name}};
    if (path) o.emplace("path", *path);
    if (id) o.emplace("id", *id);
    return o;
}

std::optional<ProjectStamp> ProjectStamp::fromJSON(const JSONValue& value) {
    if (!value.isObject()) return std::nullopt;
    ProjectStamp stamp;
    if (!requiredString(value, "token", stamp.token) || !requiredString(value, "name", stamp.name) ||
        !optionalString(value, "path", stamp.path) || !optionalString(value, "id", stamp.id))
        return std::nullopt;
    return stamp;
}

// ---------------------------------------------------------------- Request

Request::Request(std::string id, std::string tool, JSONValue arguments, std::optional<std::string> client,
                 std::optional<ProjectStamp> project, std::optional<std::string> session)
    : id(std::move(id)),
      tool(std::move(tool)),
      arguments(std::move(arguments)),
      client(std::move(client)),
      project(std::move(project)),
      session(std::move(session)) {}

JSONValue Request::json() const {
    JSONValue::Object o{{"bridge", bridge}, {"id", id}, {"tool", tool}, {"arguments", arguments}};
    if (client) o.emplace("client", *client);
    if (project) o.emplace("project", project->json());
    if (session) o.emplace("session", *session);
    return o;
}

std::optional<Request> Request::fromJSON(const JSONValue& value) {
    if (!value.isObject()) return std::nullopt;
    Request request;
    // The member must be present, but its value may be anything, JSON null included; whether it
    // suits the tool is not decided here.
    const JSONValue* arguments = value["arguments"];
    if (arguments == nullptr) return std::nullopt;
    request.arguments = *arguments;
    // The bridge number is kept as sent and is not compared with `version` here.
    if (!requiredInteger(value, "bridge", request.bridge) || !requiredString(value, "id", request.id) ||
        !requiredString(value, "tool", request.tool) || !optionalString(value, "client", request.client) ||
        !optionalRecord(value, "project", request.project) || !optionalString(value, "session", request.session))
        return std::nullopt;
    return request;
}

std::string Request::encoded() const { return json().encodedData(); }

std::optional<Request> Request::decode(std::string_view bytes) { return decodeRecord<Request>(bytes); }

// ---------------------------------------------------------------- Response

Response::Response(std::string id, JSONValue result, std::optional<ProjectStamp> project,
                   std::optional<Health> health, std::optional<std::string> catalog)
    : id(std::move(id)),
      result(std::move(result)),
      project(std::move(project)),
      health(std::move(health)),
      catalog(std::move(catalog)) {}

JSONValue Response::json() const {
    JSONValue::Object o{{"bridge", bridge}, {"id", id}, {"result", result}};
    if (project) o.emplace("project", project->json());
    if (health) o.emplace("health", health->json());
    if (catalog) o.emplace("catalog", *catalog);
    return o;
}

std::optional<Response> Response::fromJSON(const JSONValue& value) {
    if (!value.isObject()) return std::nullopt;
    Response response;
    // As with a request's arguments, the result must be present but may hold any JSON value.
    const JSONValue* result = value["result"];
    if (result == nullptr) return std::nullopt;
    response.result = *result;
    if (!requiredInteger(value, "bridge", response.bridge) || !requiredString(value, "id", response.id) ||
        !optionalRecord(value, "project", response.project) || !optionalRecord(value, "health", response.health) ||
        !optionalString(value, "catalog", response.catalog))
        return std::nullopt;
    return response;
}

std::string Response::encoded() const { return json().encodedData(); }

// `knownText` must be the exact encoding of `known`, since it goes into the line as it is.
std::string Response::encoded(const JSONValue& known, std::string_view knownText) const {
    return json().encodedData(known, knownText);
}

std::optional<Response> Response::decode(std::string_view bytes) { return decodeRecord<Response>(bytes); }

std::optional<Response> Response::decode(std::string_view bytes, const JSONValue& known, std::string_view knownText) {
    try {
        return fromJSON(JSONValue::decode(bytes, known, knownText));
    } catch (const JSONError&) {
        return std::nullopt;
    }
}

// ---------------------------------------------------------------- results and notes

JSONValue textResult(std::string_view text, bool isError) { return textResult(std::string(text), isError); }

// Without this overload a string literal would be ambiguous, as it converts equally well to
// std::string_view and to std::string&&.
JSONValue textResult(const char* text, bool isError) { return textResult(std::string(text), isError); }

JSONValue textResult(std::string&& text, bool isError) {
    // Built by moves: an answer's text can be most of a megabyte, and a braced list copies.
    JSONValue::Object item;
    item.emplace("text", JSONValue(std::move(text)));
    item.emplace("type", "text");
    JSONValue::Array content;
    content.emplace_back(std::move(item));
    JSONValue::Object result;
    result.emplace("content", JSONValue(std::move(content)));
    result.emplace("isError", isError);
    return JSONValue(std::move(result));
}

// Members other than "content", such as "isError", are kept, and the old items follow the note. If
// "content" is missing or not an array, the note becomes the only item. A result that is not an
// object comes back unchanged, without the note.
JSONValue addingNote(std::string_view note, const JSONValue& result) {
    const JSONValue::Object* members = result.objectValue();
    if (members == nullptr) return result;
    JSONValue::Array content{JSONValue::object({{"type", "text"}, {"text", note}})};
    if (const JSONValue* old = result["content"]; old && old->arrayValue())
        content.insert(content.end(), old->arrayValue()->begin(), old->arrayValue()->end());
    JSONValue::Object copy = *members;
    copy.insert_or_assign("content", JSONValue(std::move(content)));
    return copy;
}

// ---------------------------------------------------------------- paths

std::string standardizedPath(std::string_view path) {
    // Works on the text alone and never touches the disk. "/a/./b//../c/" collects a and b, drops
    // b at "..", adds c and gives "/a/c".
    const bool absolute = !path.empty() && path.front() == '/';
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // The bound includes path.size() so that an empty last part gets its turn, and is skipped,
    // after a trailing "/". The last turn sets `start` to size + 1, which ends the loop.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == ".") {
            // skip
        } else if (part == "..") {
            // A kept ".." cannot be cancelled by the next one: "../.." stays as it is, while
            // "a/../.." becomes "..".
            if (!parts.empty() && parts.back() != "..")
                parts.pop_back();
            else if (!absolute)
                parts.push_back(part);  // a relative path keeps leading ".."; "/.." is "/"
        } else {
            parts.push_back(part);
        }
        start = end + 1;
    }
    std::string out = absolute ? "/" : "";
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i > 0) out += '/';
        out += parts[i];
    }
    // A relative path that cancels out, such as "a/..", names the current folder and becomes ".";
    // an empty path stays empty.
    if (out.empty()) out = path.empty() ? "" : ".";
    return out;
}

std::string realHomeDirectory() {
    // value_or() takes a ready value, so home() is called even when the user database has an
    // answer.
    return platform::Places::userDatabaseHome().value_or(platform::Places::home()).string();
}

std::string socketPath(std::string_view bundleIdentifier, std::string_view home) {
    const std::string path =
        (platform::Places::runtimeHome(std::string(bundleIdentifier), std::string(home)) / "mcp.sock").string();
    // A name of the identifier alone would join every runtime or data folder on the first one's socket.
    return socketPathThatFits(path, "tavlen-mcp", 104);
}

std::string socketPathThatFits(const std::string& path, std::string_view prefix, std::size_t limit) {
    // The comparison is strict because a socket address usually needs room for a closing zero
    // byte: with a limit of 104, a path of 103 bytes stays and one of 104 moves.
    if (path.size() < limit) return path;
    // The user id keeps users apart in the shared /tmp, and the hash gives the same name at both
    // ends for the same path. With the prefix "tavlen-mcp" the longest name is 5 + 10 + 1 + 10 + 1
    // + 20 + 5 = 52 bytes, counting a ten-digit user id and a twenty-digit hash.
    return "/tmp/" + std::string(prefix) + "-" + std::to_string(::getuid()) + "-" + std::to_string(fnv1a64(path)) +
           ".sock";
}

}  // namespace mcpkit::MCPBridge
