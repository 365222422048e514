/*
 * Reads the account answer from JSON and writes it in a form that reads back. Decoding wraps each
 * object in Members, which files the keys under their camelCase names, checks the type of what is
 * asked for and throws with the full path of the member at fault. The stored answer nests the same
 * decoding under "me" and adds the time of arrival. Writing uses snake_case keys, which
 * camelCaseKey() turns back into the names that decoding looks up.
 */
#include "Tavlen/cloud/account/PellamMe.h"

#include "Tavlen/cloud/account/PellamDateCoding.h"

#include <cctype>
#include <cmath>
#include <map>
#include <vector>

namespace tavlen {
namespace {

using mcpkit::JSONValue;
using Clock = std::chrono::system_clock;

// No text of the answer is longer than an address may be.
constexpr std::size_t kMostTextBytes = 8192;

// The path is empty at the top, where "credits" must not become ".credits".
std::string joined(const std::string& path, std::string_view key) {
    return path.empty() ? std::string(key) : path + "." + std::string(key);
}

// One object of the answer with its keys turned to camelCase; the first of two keys that turn
// into the same name wins.
class Members {
public:
    Members(const JSONValue& value, std::string path) : path_(std::move(path)) {
        const JSONValue::Object* object = value.objectValue();
        if (!object) throw PellamDecodingError(path_, "Expected an object");
        for (const auto& [key, member] : *object) members_.emplace(camelCaseKey(key), &member);
    }

    // The member, or none when it is missing or null (`required`: both throw).
    const JSONValue* find(std::string_view name, bool required) const {
        // A null member is treated as a missing one; only the message for a required member tells
        // them apart.
        const auto found = members_.find(name);
        if (found == members_.end() || found->second->isNull()) {
            if (required) {
                throw PellamDecodingError(joined(path_, name), found == members_.end() ? "No value for a required key"
                                                                                        : "Null for a required key");
            }
            return nullptr;
        }
        return found->second;
    }
    std::string path(std::string_view name) const { return joined(path_, name); }

    std::optional<std::string> text(std::string_view name, bool required) const {
        const JSONValue* member = find(name, required);
        if (!member) return std::nullopt;
        const std::string* s = member->stringValue();
        if (!s) throw PellamDecodingError(path(name), "Expected a string");
        if (s->size() > kMostTextBytes) throw PellamDecodingError(path(name), "The text is too long");
        return *s;
    }
    std::optional<double> number(std::string_view name, bool required) const {
        const JSONValue* member = find(name, required);
        if (!member) return std::nullopt;
        const std::optional<double> d = member->doubleValue();
        // JSON has no form for infinity or NaN, so such a number could not be stored again.
        if (!d || !std::isfinite(*d)) throw PellamDecodingError(path(name), "Expected a number");
        return d;
    }
    std::optional<std::int64_t> integer(std::string_view name) const {
        const JSONValue* member = find(name, false);
        if (!member) return std::nullopt;
        const std::optional<std::int64_t> i = member->intValue();
        if (!i) throw PellamDecodingError(path(name), "Expected a whole number");
        return i;
    }

private:
    std::string path_;
    // The pointers lead into the JSON value given to the constructor, which must outlive this
    // object. std::less<> lets find() search by string_view without building a string.
    std::map<std::string, const JSONValue*, std::less<>> members_;
};

// The cast matters: passing a negative char to toupper() or tolower() is undefined.
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
char lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

}  // namespace

// Splits the part between the outer underscores into words and joins them again:
// "__max_running_jobs_" gives "max", "running" and "jobs", and comes out as "__maxRunningJobs_".
std::string camelCaseKey(std::string_view key) {
    const std::size_t first = key.find_first_not_of('_');
    // An empty key, or one made of underscores alone, has no words and is returned unchanged.
    if (first == std::string_view::npos) return std::string(key);
    const std::size_t last = key.find_last_not_of('_');
    const std::string_view body = key.substr(first, last - first + 1);
    std::vector<std::string_view> words;
    // After the last word `at` becomes body.size() + 1, which ends the loop. A doubled underscore
    // gives an empty word that is skipped, so "a__b" becomes "aB".
    for (std::size_t at = 0; at <= body.size();) {
        const std::size_t next = std::min(body.find('_', at), body.size());
        if (next > at) words.push_back(body.substr(at, next - at));
        at = next + 1;
    }
    // A single word keeps its capitals: "serverTime" is already in the wanted form and lowering it
    // would give "servertime". With several words the case is reset, so "Server_TIME" also becomes
    // "serverTime".
    if (words.size() <= 1) return std::string(key);
    std::string out(key.substr(0, first));
    for (std::size_t w = 0; w < words.size(); ++w) {
        for (std::size_t i = 0; i < words[w].size(); ++i) {
            out += (w > 0 && i == 0) ? upper(words[w][i]) : lower(words[w][i]);
        }
    }
    out += key.substr(last + 1);
    return out;
}

PellamMe PellamMe::decode(const JSONValue& value, const std::string& codingPath) {
    const Members top(value, codingPath);
    PellamMe me;
    // With `required` true the lookups throw and never return none, so their results can be
    // dereferenced at once.
    const Members account(*top.find("account", true), top.path("account"));
    me.account.id = *account.text("id", true);
    me.account.email = account.text("email", false);
    const Members credits(*top.find("credits", true), top.path("credits"));
    me.credits.balance = *credits.number("balance", true);
    // The object itself is required, although each member read from it may be absent.
    const Members orvik(*top.find("orvik", true), top.path("orvik"));
    me.orvik.minVersion = orvik.text("minVersion", false);
    me.orvik.maxRunningJobs = orvik.integer("maxRunningJobs");
    me.orvik.rechargeUrl = orvik.text("rechargeUrl", false);
    me.serverTime = decodeISO8601Date(*top.find("serverTime", true), top.path("serverTime"));
    return me;
}

JSONValue PellamMe::jsonValue() const {
    JSONValue::Object accountObject{{"id", account.id}};
    if (account.email) accountObject.emplace("email", *account.email);
    // Written even when it stays empty, because decode() refuses an answer without this object.
    JSONValue::Object app;
    if (orvik.minVersion) app.emplace("min_version", *orvik.minVersion);
    if (orvik.maxRunningJobs) app.emplace("max_running_jobs", *orvik.maxRunningJobs);
    if (orvik.rechargeUrl) app.emplace("recharge_url", *orvik.rechargeUrl);
    return JSONValue(JSONValue::Object{{"account", JSONValue(std::move(accountObject))},
                                       {"credits", JSONValue::object({{"balance", credits.balance}})},
                                       {"orvik", JSONValue(std::move(app))},
                                       {"server_time", encodeISO8601Date(serverTime)}});
}

PellamStoredAnswer PellamStoredAnswer::decode(const JSONValue& value) {
    const Members top(value, {});
    PellamStoredAnswer stored;
    // The path "me" is passed on so that an error inside the answer is placed from the top of the
    // stored record.
    stored.me = PellamMe::decode(*top.find("me", true), "me");
    stored.receivedAt = decodeISO8601Date(*top.find("receivedAt", true), "receivedAt");
    return stored;
}

JSONValue PellamStoredAnswer::jsonValue() const {
    return JSONValue::object({{"me", me.jsonValue()}, {"received_at", encodeISO8601Date(receivedAt)}});
}

std::string PellamStoredAnswer::encodedData() const { return jsonValue().encodedData(); }

PellamStoredAnswer PellamStoredAnswer::fromData(std::string_view bytes) {
    JSONValue value;
    try {
        value = JSONValue::decode(bytes);
    } catch (const mcpkit::JSONError&) {
        throw PellamDecodingError({}, "The data is not JSON");
    }
    // Outside the try block, since errors from here already name the member at fault.
    return decode(value);
}

}  // namespace tavlen
