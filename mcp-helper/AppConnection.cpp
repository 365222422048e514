/*
 * Carries one tool call at a time from the helper to the application over a Unix socket and turns
 * the failures it handles into error results the client can show. The constructor settles the
 * paths and the launch policy once. A call then stamps and encodes its request, connects (starting
 * the application if nobody listens and launching is allowed), writes one line and lets the waiter
 * collect the answer. A busy answer repeats the connect, write and wait steps on a new connection.
 * The final answer may trigger a catalog fetch over a separate connection before it is returned.
 */
#include "mcp-helper/AppConnection.h"

#include "mcp-helper/AppLaunch.h"
#include "mcp-helper/BridgeSocket.h"
#include "mcp-kit/MCPBridge.h"
#include "mcp-kit/MCPProvider.h"
#include "mcp-kit/MCPUnixSocket.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <random>
#include <thread>
#include <utility>

#include <sys/stat.h>
#include <unistd.h>

namespace orvikmcp {

using mcpkit::JSONValue;
namespace Bridge = mcpkit::MCPBridge;
namespace Socket = mcpkit::MCPUnixSocket;

namespace {

constexpr int callTimeoutSeconds = 120;
constexpr int catalogTimeoutSeconds = 5;
// A running application accepts at once; a full queue should not hold a call for long.
constexpr double connectTimeoutSeconds = 5;

constexpr const char* notRunning = "Orvik is not running. Ask the user to open Orvik.";
// The 45 is plain text, while the wait itself is launchWaitSeconds, so the two have to change
// together.
constexpr const char* notAnswering =
    "Orvik did not start answering within 45 seconds. If an older Orvik without AI support is open, ask the "
    "user to quit it; otherwise ask them to open Orvik and try again.";
constexpr const char* hungUp = "Orvik closed the connection without answering (it may have quit). Try again.";

// "/opt/orvik/bin" gives "/opt/orvik", "/orvik" gives "/", and a name without a slash gives an
// empty string. "/" is its own parent, so a caller that climbs must stop there itself.
std::string parentFolder(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return {};
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

JSONValue failed(const std::string& text) { return Bridge::textResult(text, true); }

// Pauses between tries of a call answered busy: short at first, doubling, with a random share
// so that many helpers turned away together do not come back together.
constexpr double firstBusyPauseSeconds = 0.02;
// Before the random share the pauses run 0.02, 0.04, 0.08, 0.16, 0.32, 0.64 and then stay at 1.0,
// because 1.28 is cut to this limit.
constexpr double longestBusyPauseSeconds = 1.0;

// The factor only shortens a pause: 0.02 seconds becomes 0.01 to 0.02. Each thread seeds its own
// generator once, so concurrent calls share no random state.
double jitter() {
    thread_local std::minstd_rand random(std::random_device{}());
    return std::uniform_real_distribution<double>(0.5, 1.0)(random);
}

// A match makes call() send the request again, so the test is strict: the error flag set, exactly
// one content element, and its text equal to busyText. A looser match could repeat a tool that has
// already run.
bool isBusyAnswer(const Bridge::Response& response) {
    const JSONValue* flag = response.result["isError"];
    const JSONValue* content = response.result["content"];
    if (!flag || flag->boolValue() != true || !content || !content->arrayValue() || content->arrayValue()->size() != 1)
        return false;
    const std::string* text = content->arrayValue()->front().stringMember("text");
    return text && *text == Bridge::busyText;
}

}  // namespace

AppConnection::AppConnection(const Environment& environment) {
    if (const auto app = environmentValue(environment, "TAVLEN_MCP_APP"))
        appURL = absolutePath(*app);
    else
        appURL = findAppBundle();
    // Set before the socket and provider paths below, whose defaults are derived from it.
    bundleIdentifier = defaultIdentifier;
    appVersion = appURL && bundleHoldsApp(*appURL) ? ORVIK_VERSION : "dev";
    const std::string home = Bridge::realHomeDirectory();
    if (const auto socket = environmentValue(environment, "TAVLEN_MCP_SOCKET"))
        socketPath = *socket;
    else
        socketPath = Bridge::socketPath(bundleIdentifier, home);
    if (const auto providers = environmentValue(environment, "TAVLEN_MCP_PROVIDERS"))
        providersURL = absolutePath(*providers);
    else
        providersURL = mcpkit::MCPProviderMarker::url(bundleIdentifier, home);
    // The variable's presence is enough; even an empty value forbids launching.
    mayLaunch = !environment.contains("TAVLEN_MCP_NO_LAUNCH");
    waiter = std::make_shared<CallWaiter>(socketPath, environment);
    sessionProject = std::make_shared<mcpkit::MCPSessionProject>(randomUUIDText());
    catalog = std::make_shared<mcpkit::MCPCatalogOverride>();
}

std::optional<std::string> AppConnection::findAppBundle() {
    // With a null second argument realpath allocates the result, which is why it is freed once the
    // folder has been copied out.
    char* resolved = ::realpath("/proc/self/exe", nullptr);
    if (resolved == nullptr) return std::nullopt;
    std::string folder = parentFolder(resolved);
    ::free(resolved);
    // Looks at four folders at most, starting with the one that holds the helper: for /a/b/c/d/e
    // these are /a/b/c/d, /a/b/c, /a/b and /a. The stop at "/" keeps it from being examined again.
    for (int examined = 0; examined < 4 && !folder.empty(); ++examined) {
        if (bundleHoldsApp(folder)) return folder;
        if (folder == "/") break;
        folder = parentFolder(folder);
    }
    return std::nullopt;
}

void AppConnection::launchApp() const {
    const std::string executable = appURL ? *appURL + "/" + appExecutableName : std::string(appExecutableName);
    if (const auto error = spawnDetached(executable, !appURL))
        throw ConnectionFailure("Could not start Orvik: " + *error);
}

// The caller owns the returned descriptor; the flag beside it tells whether this connection needed
// a launch. Socket errors other than a connect timeout are taken to mean that nobody listens, and
// only they lead on to a launch.
AppConnection::Connected AppConnection::connect() const {
    try {
        return {connectToApp(socketPath, std::min(connectTimeoutSeconds, waiter->giveUpAfter())), false};
    } catch (const Socket::ConnectTimeout& busy) {
        // Something listens but does not accept: launching another application cannot help.
        throw ConnectionFailure(std::string("Could not talk to Orvik: ") + busy.what());
    } catch (const TakenNameError& taken) {
        // An application launched now could not listen under that name either.
        throw ConnectionFailure(taken.what());
    } catch (const Socket::SocketError&) {
    }
    if (!mayLaunch) throw ConnectionFailure(notRunning);
    return connectAfterLaunch();
}

AppConnection::Connected AppConnection::connectAfterLaunch() const {
    // Every call that finds the application absent starts it and waits on its own: of
    // several launches at one moment, the first becomes the application and the others hand
    // over to it and end.
    launchApp();
    // The deadline is checked only between tries, so a last pause and connect begun just before it
    // can end after it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(launchWaitSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::duration<double>(launchRetrySeconds));
        try {
            return {connectToApp(socketPath, connectTimeoutSeconds), true};
        } catch (const Socket::SocketError&) {
        } catch (const TakenNameError& taken) {
            throw ConnectionFailure(taken.what());
        }
    }
    throw ConnectionFailure(notAnswering);
}

// Connects directly instead of through connect(), so a refresh never starts the application. Every
// failure becomes an empty result, which leaves the answer already in hand unharmed.
std::optional<JSONValue> AppConnection::fetchCatalog() const {
    int fd = -1;
    try {
        fd = connectToApp(socketPath, catalogTimeoutSeconds);
    } catch (const std::exception&) {
        return std::nullopt;
    }
    ScopedSocket socket(fd);
    Socket::setTimeouts(fd, catalogTimeoutSeconds);
    try {
        const Bridge::Request request(randomUUIDText(), std::string(Bridge::catalogTool), JSONValue::object({}));
        Socket::writeLine(fd, request.encoded());
        const auto line = Socket::readLine(fd, Bridge::maximumLineBytes, catalogTimeoutSeconds);
        if (!line) return std::nullopt;
        const auto response = Bridge::Response::decode(*line);
        if (!response) return std::nullopt;
        return response->result;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

JSONValue AppConnection::call(const std::string& tool, const JSONValue& arguments,
                              const std::optional<std::string>& client) const {
    if (const auto refusal = waiter->stillFrozenRefusal()) return failed(*refusal);
    const std::string callID = randomUUIDText();
    // Stamped and encoded once, before the loop, so every busy retry sends the same bytes under
    // the same call ID.
    const Bridge::Request request = sessionProject->stamp(Bridge::Request(callID, tool, arguments, client));
    std::string encoded;
    try {
        encoded = request.encoded();
    } catch (const std::exception& error) {
        return failed(std::string("Could not talk to Orvik: ") + error.what());
    }
    // Taken once for all tries, so connecting, launching and pausing all count against the give-up
    // time.
    const auto start = std::chrono::steady_clock::now();
    double pause = firstBusyPauseSeconds;
    bool launched = false;
    CallWaiter::Outcome outcome;
    for (;;) {
        Connected connected;
        try {
            connected = connect();
        } catch (const ConnectionFailure& failure) {
            return failed(failure.message());
        } catch (const ForeignPeerError&) {
            return failed(std::string(foreignPeerMessage));
        }
        // Stays true across retries: if the first try launched the application and the second
        // found it running, the relaunch note is still added.
        launched = launched || connected.launched;
        ScopedSocket socket(connected.fd);
        try {
            Socket::setTimeouts(connected.fd, callTimeoutSeconds);
            std::optional<std::string> writeFailure;
            try {
                Socket::writeLine(connected.fd, encoded);
            } catch (const Socket::SocketError& error) {
                // The application may have answered before it stopped reading (a request over
                // its line limit): its words are better than the broken pipe.
                writeFailure = error.what();
            }
            outcome = waiter->wait(connected.fd, callID, start);
            if (writeFailure && outcome.kind != CallWaiter::Outcome::Kind::answer)
                return failed(std::string("Could not talk to Orvik: ") + *writeFailure);
        } catch (const std::exception& error) {
            return failed(std::string("Could not talk to Orvik: ") + error.what());
        }
        // A busy answer means the call never started: send it again while the give-up time lasts.
        if (outcome.kind != CallWaiter::Outcome::Kind::answer || !outcome.response || !isBusyAnswer(*outcome.response))
            break;
        const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const double wait = pause * jitter();
        // With 10 seconds to give up, 9.9 waited and a pause of 0.6 coming, 10.5 is too late: the
        // loop ends and the busy answer itself goes back to the client.
        if (waited + wait >= waiter->giveUpAfter()) break;
        std::this_thread::sleep_for(std::chrono::duration<double>(wait));
        pause = std::min(pause * 2, longestBusyPauseSeconds);
    }
    switch (outcome.kind) {
        case CallWaiter::Outcome::Kind::gaveUp: return failed(outcome.text);
        case CallWaiter::Outcome::Kind::closed: return failed(hungUp);
        case CallWaiter::Outcome::Kind::answer: break;
    }
    const auto& response = outcome.response;
    // Reached when a line arrived but did not decode, unlike a closed connection, which was
    // handled above.
    if (!response) return failed("Could not talk to Orvik: the answer is not a valid bridge answer");
    sessionProject->note(tool, *response);
    JSONValue result = response->result;
    // The note is added only when a catalog was both fetched and adopted; otherwise the tool's
    // result passes through unchanged.
    if (catalog->needsRefresh(response->catalog)) {
        if (const auto fetched = fetchCatalog(); fetched && catalog->adopt(*fetched))
            result = Bridge::addingNote(mcpkit::MCPCatalogSync::refreshedNote, result);
    }
    if (launched) result = Bridge::addingNote(Bridge::relaunchNote, result);
    return result;
}

}  // namespace orvikmcp
