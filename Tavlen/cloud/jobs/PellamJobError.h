#pragma once
// How a run of a cloud job ends when it brings back no finished job, with the money question:
// its text says whether credits were spent, and provesNothingCharged lets the owner release the
// credits it held without asking the service again.
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/jobs/PellamJobFailure.h"

#include <exception>
#include <optional>
#include <string>
#include <variant>

namespace tavlen {

class PellamJobError : public std::exception {
public:
    enum class Stop { nothingCharged, alreadyStarted, unknown };
    enum class Kind { failed, stopped, notSubmitted, request, badAnswer, timedOut };

    static PellamJobError failed(PellamJobFailure failure);
    static PellamJobError stopped(Stop stop);
    static PellamJobError notSubmitted(std::string text);
    static PellamJobError request(PellamFailure failure);
    static PellamJobError badAnswer(std::string text);
    static PellamJobError timedOut();

    Kind kind() const noexcept { return static_cast<Kind>(payload_.index()); }
    // stopped only.
    std::optional<Stop> stop() const;
    // request only.
    const PellamFailure* requestFailure() const noexcept;
    // notSubmitted and badAnswer: their text; empty otherwise.
    const std::string& text() const noexcept;

    // The user text.
    const std::string& message() const noexcept { return message_; }
    // The failure the error carries, or the one a service error answer implies.
    std::optional<PellamJobFailure> failure() const;
    // notSubmittedFlag: the owner knows no job id for the run.
    bool provesNothingCharged(bool notSubmittedFlag) const;
    // Why nothing was charged ("local_not_sent" or a refusal's code), or none.
    std::optional<std::string> noChargeCode() const;

    const char* what() const noexcept override { return message_.c_str(); }
    bool operator==(const PellamJobError& other) const { return payload_ == other.payload_; }

private:
    struct NotSubmitted {
        std::string text;
        bool operator==(const NotSubmitted&) const = default;
    };
    struct BadAnswer {
        std::string text;
        bool operator==(const BadAnswer&) const = default;
    };
    struct TimedOut {
        bool operator==(const TimedOut&) const = default;
    };
    using Payload = std::variant<PellamJobFailure, Stop, NotSubmitted, PellamFailure, BadAnswer, TimedOut>;

    explicit PellamJobError(Payload payload);
    Payload payload_;
    std::string message_;
};

}  // namespace tavlen
