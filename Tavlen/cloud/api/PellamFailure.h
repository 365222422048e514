#pragma once
// The error of every request to the cloud service and of its file transfers: the service's own
// error answer, a transport failure, or an answer the client cannot use. It carries no user text
// of its own (the account and the job runner word it) and never the API key.
#include "mcp-kit/JSONValue.h"

#include <exception>
#include <string>

namespace tavlen {

struct PellamServerError {
    int status = 0;           // the HTTP status; 0 when the answer was not HTTP
    std::string code;         // never empty: "invalid_key", "too_many_jobs", ...
    std::string message;      // the service's message, else the code
    mcpkit::JSONValue::Object fields;  // the error object's other members, plus the body's "billing"
    bool operator==(const PellamServerError&) const = default;
};

class PellamFailure : public std::exception {
public:
    enum class Kind { server, network, badAnswer };

    static PellamFailure server(PellamServerError error);
    static PellamFailure network(std::string text);
    static PellamFailure badAnswer(int status);
    // The failure an answer with a status outside 200…299 stands for.
    static PellamFailure from(int status, std::string_view body);

    Kind kind() const noexcept { return kind_; }
    // server only.
    const PellamServerError& serverError() const noexcept { return server_; }
    // network: the transport's text; empty otherwise.
    const std::string& networkText() const noexcept { return text_; }
    // badAnswer: the status (0 when not HTTP); server: the answer's status.
    int status() const noexcept { return kind_ == Kind::server ? server_.status : status_; }

    // For logs and tests: the kind and its payload, never a key.
    const char* what() const noexcept override { return description_.c_str(); }
    bool operator==(const PellamFailure& other) const noexcept;

private:
    PellamFailure(Kind kind, PellamServerError server, std::string text, int status);
    Kind kind_;
    PellamServerError server_;
    std::string text_;
    int status_ = 0;
    std::string description_;
};

// The standard cancellation: the caller's stop token was triggered. Never shown as a network
// failure.
class PellamCancelled : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

}  // namespace tavlen
