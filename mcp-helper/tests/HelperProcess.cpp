/*
 * Starts an executable as a child process for tests and talks to it over pipes, one JSON message
 * per line in the replies. The constructor wires the child's stdin and stdout to pipes and its
 * stderr to a temporary file. Replies collect in a buffer that readLine cuts at newlines and
 * readJSON decodes. Closing the input is shared by waitForExit and the destructor, and a pid of -1
 * marks a child that is no longer there to signal or reap. The free functions build JSON-RPC
 * requests and pick apart tool results.
 */
#include "mcp-helper/tests/HelperProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <stdexcept>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace orvikmcp::testing {

using mcpkit::JSONValue;

HelperProcess::HelperProcess(const std::map<std::string, std::string>& settings, const std::string& executable) {
    // Without this, writing to a child that has exited would kill the whole test process; ignored,
    // the write fails and sendRaw throws.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::string> environment;
    // Inherited variables with this 11-character prefix are dropped, so only the given settings
    // can supply them and the developer's shell cannot sway a test.
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (std::strncmp(*entry, "TAVLEN_MCP_", 11) != 0) environment.emplace_back(*entry);
    for (const auto& [name, value] : settings) environment.push_back(name + "=" + value);
    std::vector<char*> envp;
    // The pointers lead into the strings of environment, so that vector must be complete first: a
    // later push_back could move them.
    for (auto& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    // A writable array, because mkstemp replaces the X characters in place with the real name.
    char pattern[] = "/tmp/orvik-mcp-stderr-XXXXXX";
    const int errorFD = ::mkstemp(pattern);
    if (errorFD < 0) throw std::runtime_error("mkstemp failed");
    errorPath_ = pattern;
    int in[2];
    int out[2];
    // Close-on-exec keeps the parent's pipe ends out of the child, which would otherwise hold its
    // own stdin open and never see end of input. The dup2 copies on 0, 1 and 2 do not carry the
    // flag.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errorFD, 2);
    char* argv[] = {const_cast<char*>(executable.c_str()), nullptr};
    const int error = posix_spawn(&pid_, executable.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    ::close(errorFD);
    // posix_spawn returns the error number itself, so errno is not consulted.
    if (error != 0) throw std::runtime_error("cannot start " + executable + ": " + std::strerror(error));
    input_ = in[1];
    output_ = out[0];
}

HelperProcess::~HelperProcess() {
    closeInput();
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0) ::close(output_);
    ::unlink(errorPath_.c_str());
}

// Sends the text exactly as given, adding no newline. A pipe may accept only part of it, so the
// loop resumes after the bytes already written.
void HelperProcess::sendRaw(const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t n = ::write(input_, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw std::runtime_error("cannot write to the helper");
        written += static_cast<std::size_t>(n);
    }
}

// Returns one line without its newline, or nullopt on timeout or end of output. With "a\nb\n"
// pending it returns "a" and keeps "b\n" for the next call. The limit applies to each wait for
// data, not to the whole line, and text after the last newline is never returned.
std::optional<std::string> HelperProcess::readLine(double seconds) {
    for (;;) {
        if (const auto feed = pending_.find('\n'); feed != std::string::npos) {
            std::string line = pending_.substr(0, feed);
            pending_.erase(0, feed + 1);
            return line;
        }
        if (ended_) return std::nullopt;
        pollfd entry{output_, POLLIN, 0};
        // poll takes milliseconds, so 0.25 seconds becomes 250.
        const int ready = ::poll(&entry, 1, static_cast<int>(seconds * 1000));
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) return std::nullopt;
        char chunk[65536];
        const ssize_t n = ::read(output_, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ended_ = true;
            continue;
        }
        pending_.append(chunk, static_cast<std::size_t>(n));
    }
}

std::optional<JSONValue> HelperProcess::readJSON(double seconds) {
    const auto line = readLine(seconds);
    if (!line) return std::nullopt;
    return JSONValue::decode(*line);
}

void HelperProcess::closeInput() {
    if (input_ >= 0) ::close(input_);
    input_ = -1;
}

// Closes the input first, so a child that reads until end of input can finish by itself. Polls
// every 10 ms and returns the exit code, or -1 on timeout, death by signal or a child already
// reaped.
int HelperProcess::waitForExit(double seconds) {
    closeInput();
    if (pid_ <= 0) return -1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(pid_, &status, WNOHANG);
        if (ended == pid_) break;
        if (ended < 0 && errno != EINTR) {
            pid_ = -1;
            return -1;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            // A helper that does not end fails the test; the destructor would wait for good.
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string HelperProcess::errorOutput() const {
    std::ifstream file(errorPath_);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// Takes the next line of output as the answer, without comparing ids, so call it before other
// requests are pending.
JSONValue HelperProcess::initialize(const std::string& version) {
    sendJSON(request(0, "initialize",
                 JSONValue::object({{"protocolVersion", version},
                                    {"clientInfo", JSONValue::object({{"name", "gtest"}, {"version", "1"}})}})));
    auto answer = readJSON();
    if (!answer) throw std::runtime_error("no answer to initialize");
    return *answer;
}

JSONValue request(int id, const std::string& method, const JSONValue& params) {
    return JSONValue::object({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
}

JSONValue toolCall(int id, const std::string& tool, const JSONValue& arguments) {
    return request(id, "tools/call", JSONValue::object({{"name", tool}, {"arguments", arguments}}));
}

// A missing result, index or text member gives an empty string, the same as an empty text; with
// one content item, index 1 does so.
std::string resultText(const JSONValue& answer, std::size_t item) {
    const JSONValue* result = answer["result"];
    const JSONValue* content = result ? (*result)["content"] : nullptr;
    if (!content || !content->arrayValue() || content->arrayValue()->size() <= item) return {};
    const std::string* text = (*content->arrayValue())[item].stringMember("text");
    return text ? *text : std::string();
}

// An absent flag counts as false, so an answer with no result member is not reported as an error
// here.
bool resultIsError(const JSONValue& answer) {
    const JSONValue* result = answer["result"];
    const JSONValue* flag = result ? (*result)["isError"] : nullptr;
    return flag && flag->boolValue().value_or(false);
}

}  // namespace orvikmcp::testing
