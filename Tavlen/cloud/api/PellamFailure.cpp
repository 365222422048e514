/*
 * Builds the failure values of requests and renders each one's log text at construction, so what()
 * only hands out a stored string. from() reads an error body: JSON with an "error" object and a
 * non-empty code becomes a server failure, and everything else a badAnswer with the same status.
 */
#include "Tavlen/cloud/api/PellamFailure.h"

#include <utility>

namespace tavlen {

namespace {

// what() is for logs and test output: a service's long fields are cut there, never in the failure.
constexpr std::size_t kMostDescribedBytes = 600;

std::string elided(std::string text) {
    if (text.size() <= kMostDescribedBytes) return text;
    // If byte 600 lies inside a character, the cut moves back to its start: a three-byte character
    // at 599 to 601 is dropped whole. The ellipsis comes on top of the limit.
    std::size_t cut = kMostDescribedBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;  // whole UTF-8 characters
    text.resize(cut);
    return text + "…";
}

std::string describe(PellamFailure::Kind kind, const PellamServerError& server, const std::string& text, int status) {
    switch (kind) {
        case PellamFailure::Kind::server: {
            std::string fields = mcpkit::JSONValue(server.fields).encodedString();
            return elided("server " + std::to_string(server.status) + " " + server.code + ": " + server.message +
                          (server.fields.empty() ? std::string() : " " + fields));
        }
        case PellamFailure::Kind::network: return elided("network: " + text);
        case PellamFailure::Kind::badAnswer: return "badAnswer " + std::to_string(status);
    }
    return {};
}

}  // namespace

PellamFailure::PellamFailure(Kind kind, PellamServerError server, std::string text, int status)
    : kind_(kind), server_(std::move(server)), text_(std::move(text)), status_(status) {
    // Reads the members, since the parameters have been moved from by now.
    description_ = describe(kind_, server_, text_, status_);
}

PellamFailure PellamFailure::server(PellamServerError error) {
    // Copied first, because error is moved from in the call below and the order of arguments is
    // not fixed.
    const int status = error.status;
    return PellamFailure(Kind::server, std::move(error), {}, status);
}

PellamFailure PellamFailure::network(std::string text) { return PellamFailure(Kind::network, {}, std::move(text), 0); }

PellamFailure PellamFailure::badAnswer(int status) { return PellamFailure(Kind::badAnswer, {}, {}, status); }

PellamFailure PellamFailure::from(int status, std::string_view body) {
    mcpkit::JSONValue document;
    try {
        document = mcpkit::JSONValue::decode(body);
    } catch (const std::exception&) {
        return badAnswer(status);
    }
    const mcpkit::JSONValue* error = document["error"];
    const mcpkit::JSONValue::Object* members = error ? error->objectValue() : nullptr;
    if (!members) return badAnswer(status);
    const std::string* code = error->stringMember("code");
    // Callers sort server errors by code, so an error object without one is treated as unusable.
    if (!code || code->empty()) return badAnswer(status);

    PellamServerError server;
    server.status = status;
    server.code = *code;
    const std::string* message = error->stringMember("message");
    server.message = message ? *message : *code;
    server.fields = *members;
    // Code and message have members of their own and are not repeated among the fields.
    server.fields.erase("code");
    server.fields.erase("message");
    // The body's own billing (null included) is what the job's charge rests on: it wins over one
    // inside the error object.
    if (const mcpkit::JSONValue* billing = document["billing"]) server.fields.insert_or_assign("billing", *billing);
    return PellamFailure::server(std::move(server));
}

// Compares only the payload that belongs to the kind; the description is derived from it and needs
// no check.
bool PellamFailure::operator==(const PellamFailure& other) const noexcept {
    if (kind_ != other.kind_) return false;
    switch (kind_) {
        case Kind::server: return server_ == other.server_;
        case Kind::network: return text_ == other.text_;
        case Kind::badAnswer: return status_ == other.status_;
    }
    return false;
}

}  // namespace tavlen
