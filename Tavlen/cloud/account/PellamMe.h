#pragma once
// The account answer of the cloud service (GET "me") and the last good one as the account keeps
// it, with the time it arrived. Plain values compared whole, dates exactly.
#include "mcp-kit/JSONValue.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavlen {

struct PellamMe {
    struct Account {
        std::string id;
        std::optional<std::string> email;
        bool operator==(const Account&) const = default;
    };
    struct Credits {
        double balance = 0;
        bool operator==(const Credits&) const = default;
    };
    // The service's settings for this application, each absent when missing or null. Kept,
    // not acted on: the service itself refuses an application that is too old.
    struct AppInfo {
        std::optional<std::string> minVersion;
        std::optional<std::int64_t> maxRunningJobs;
        // Raw text; a link only through rechargeURL().
        std::optional<std::string> rechargeUrl;
        bool operator==(const AppInfo&) const = default;
    };

    Account account;
    Credits credits;
    AppInfo orvik;
    std::chrono::system_clock::time_point serverTime;
    bool operator==(const PellamMe&) const = default;

    // Keys are matched after turning snake_case into camelCase (server_time is serverTime);
    // unknown members are ignored. A required member missing or null, any member of the wrong
    // JSON type, or a bad date throws PellamDecodingError naming where, below `codingPath`.
    static PellamMe decode(const mcpkit::JSONValue& value, const std::string& codingPath = {});
    // snake_case keys; absent members left out; dates as decodeISO8601Date reads them.
    mcpkit::JSONValue jsonValue() const;
};

struct PellamStoredAnswer {
    // The user-defaults entry that holds encodedData().
    static constexpr std::string_view kDefaultsKey = "Tavlen.pellam.me.v1";

    PellamMe me;
    std::chrono::system_clock::time_point receivedAt;
    bool operator==(const PellamStoredAnswer&) const = default;

    // {"me": ..., "received_at": ...}, read as PellamMe reads.
    static PellamStoredAnswer decode(const mcpkit::JSONValue& value);
    mcpkit::JSONValue jsonValue() const;
    // The bytes of the JSON document, and their reading (text that is no JSON throws
    // PellamDecodingError as well).
    std::string encodedData() const;
    static PellamStoredAnswer fromData(std::string_view bytes);
};

// snake_case to camelCase as the answer's keys are matched: "max_running_jobs" is
// "maxRunningJobs", a key without "_" stays as it is, leading and trailing "_" are kept.
std::string camelCaseKey(std::string_view key);

}  // namespace tavlen
