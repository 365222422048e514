#pragma once
// The cloud service's stand-in for tests: pellam_standin.py (its docstring lists every path and
// switch) on 127.0.0.1 over HTTPS with a certificate made at start, accepting one API key.
// The fixture starts and stops it, sets its switches and reads back what it received. It talks
// to it with its own bare libcurl calls, so that no fault of the client under test can hide
// in the fixture.
#include "mcp-kit/JSONValue.h"

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace nettest {
class TlsScriptProcess;
}

namespace cloudtest {

class PellamStandIn {
public:
    // python3 and openssl on PATH.
    static bool toolsAvailable();
    // Starts the stand-in in `folder` (certificate, uploaded files), accepting "Bearer " + `key`;
    // nothing (with `error` filled) when it cannot start. Start it on a thread that outlives it.
    static std::unique_ptr<PellamStandIn> start(const std::filesystem::path& folder, const std::string& key,
                                                std::string* error = nullptr);
    ~PellamStandIn();
    PellamStandIn(const PellamStandIn&) = delete;
    PellamStandIn& operator=(const PellamStandIn&) = delete;

    // "https://127.0.0.1:PORT/api/orvik/v1": what TAVLEN_PELLAM_API_BASE takes.
    std::string baseURL() const;
    // "https://127.0.0.1:PORT" + path.
    std::string url(std::string_view path) const;
    int port() const;
    // The certificate to trust (TAVLEN_PELLAM_CA_FILE).
    const std::filesystem::path& caFile() const;
    // TAVLEN_PELLAM_API_BASE and TAVLEN_PELLAM_CA_FILE for this stand-in.
    std::map<std::string, std::string> environment() const;

    // POST /_control with these switches; gives the switches in force. Throws std::runtime_error
    // when the stand-in refuses them or does not answer.
    mcpkit::JSONValue control(const mcpkit::JSONValue& switches) const;
    // Everything back to the start (switches, jobs, uploads, records).
    void reset() const;
    // The requests received so far, in order: objects with "method", "path", "query", "headers"
    // (lower-case names, Authorization included: check it, never print it), "size", "sha256",
    // and "body" / "json" when small and readable.
    std::vector<mcpkit::JSONValue> received() const;
    // Those of one method and path.
    std::vector<mcpkit::JSONValue> received(std::string_view method, std::string_view path) const;
    void clearReceived() const;
    // How many job submissions (POST jobs) carried this idempotency key.
    std::size_t submissions(std::string_view idempotencyKey) const;

    // Switch "generation": the service as the generation tool meets it (prices per model, typical
    // seconds per kind, result files made with ffmpeg). A done job's billing then follows
    // `billing` (status words or objects, one per done poll, the last repeating) when given.
    void useGeneration(const std::vector<mcpkit::JSONValue>& billing = {}) const;
    // Switch "voice_scenarios": how later voice jobs end and bill, one word each in submission
    // order ("charged", "not_charged", "uncertain", "refunded", "review"); "charged" after them.
    void useVoiceScenarios(const std::vector<std::string>& scenarios) const;
    // Switch "watch_file": every job submission's record keeps, under "watched", the text this
    // file had when the submission arrived (null when it was absent).
    void watchFile(const std::filesystem::path& file) const;

    // One bare request, for the stand-in's own tests.
    struct Reply {
        long status = 0;          // 0: no answer (transport failure)
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;  // lower-case names
        std::string error;        // the transport's text when status is 0
        const std::string* header(std::string_view name) const;
    };
    Reply call(std::string_view method, std::string_view url, const std::string* body = nullptr,
               const std::vector<std::pair<std::string, std::string>>& headers = {}) const;

private:
    PellamStandIn() = default;
    std::unique_ptr<nettest::TlsScriptProcess> process_;
};

}  // namespace cloudtest
