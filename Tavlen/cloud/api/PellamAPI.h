#pragma once
// The one client of the cloud service's HTTP API: a small value built afresh where it is
// needed, holding no state between requests. Every operation blocks the calling thread (a
// worker, never the main thread) until its answer is in, and ends early with PellamCancelled
// when the stop token is triggered. Failures are PellamFailure.
//
// The operations live in the files of the records they fetch: the job operations beside the
// job records, me() beside the account answer, models() beside the catalogue, upload() and
// download() beside the transfers.
#include "platform/net/HttpsClient.h"

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace tavlen {

struct PellamCancel;
class PellamCatalog;
struct PellamJobRequest;
struct PellamJobStatus;
struct PellamMe;
struct PellamQuote;

struct PellamAPI {
    // The HTTPS client that runs every request (the process's shared one).
    std::shared_ptr<platform::net::HttpsClient> session;
    // The API base, without a trailing "/": paths are appended as path components.
    std::string base;
    std::string version;
    std::optional<std::string> machine;

    // The shared client, the base from the process environment at this moment, the
    // application's version and the process's machine identifier.
    static PellamAPI standard();
    // TAVLEN_PELLAM_API_BASE when it is an http or https URL on a loopback host, else the built-in base.
    static std::string baseURL(const std::map<std::string, std::string>& environment);
    static const std::string& appVersion();
    static std::string normalizedVersion(std::string_view version);

    // A request for `path` below the base with the 20 s time-out and the standard headers.
    platform::net::HttpsRequest request(std::string_view path, std::string_view method, const std::string& key) const;
    // Sets the JSON body and its Content-Type on a request.
    static void setJSONBody(platform::net::HttpsRequest& request, std::string body);

    struct Answer {
        int status = 0;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;  // lower-case names
    };
    // Runs the request; a 2xx answer comes back, anything else throws PellamFailure (or
    // PellamCancelled).
    Answer send(platform::net::HttpsRequest request, std::stop_token stop = {}) const;

    // "jobs/" + id, or badAnswer(200) for an empty id or one with "/", "..", "?" or "#".
    static std::string jobPath(std::string_view id);

    // The job operations.
    PellamQuote quote(const PellamJobRequest& request, const std::string& key, std::stop_token stop = {}) const;
    // quote(), except that an answer object whose "credits" is no number (a text, null, none)
    // is a quote whose credits are not a number: for a caller that refuses every unusable price
    // in the same words.
    PellamQuote quoteAnyPrice(const PellamJobRequest& request, const std::string& key, std::stop_token stop = {}) const;
    PellamJobStatus submit(const PellamJobRequest& request, const std::string& key, std::stop_token stop = {}) const;
    PellamJobStatus jobStatus(std::string_view id, const std::string& key, std::stop_token stop = {}) const;
    PellamCancel cancelJob(std::string_view id, const std::string& key, std::stop_token stop = {}) const;

    // GET "me": the account answer.
    PellamMe me(const std::string& key, std::stop_token stop = {}) const;
    // GET "models": the catalogue.
    PellamCatalog models(const std::string& key, std::stop_token stop = {}) const;

    // Progress: a fraction 0.00…1.00 in whole-percent steps, from the transfer's thread, and
    // 1.0 once more after success.
    using Progress = std::function<void(double fraction)>;
    // Registers the file, streams it to the storage address the service hands out and returns
    // the file link that job requests name.
    std::string upload(const std::filesystem::path& file, const std::string& contentType, const std::string& purpose,
                       const std::string& key, const Progress& progress, std::stop_token stop = {}) const;
    // Fetches a result link (no key, no API headers) into a hidden part file beside the
    // destination and moves it into place only once it is complete.
    void download(const std::string& source, const std::filesystem::path& destination, const Progress& progress,
                  std::stop_token stop = {}) const;
};

}  // namespace tavlen
