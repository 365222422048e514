#include "mcp-helper/HelperMainLoop.h"

#include "mcp-helper/AppConnection.h"
#include "mcp-helper/CallQueue.h"
#include "mcp-helper/LargeAnswerMemory.h"
#include "mcp-kit/JSONRequestHead.h"
#include "mcp-kit/JSONValue.h"
#include "mcp-kit/MCPBridge.h"
#include "mcp-kit/MCPProvider.h"
#include "mcp-kit/MCPServerCore.h"
#include "platform/text/Spaces.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

namespace orvikmcp {

using mcpkit::JSONValue;
using mcpkit::MCPServerCore;

namespace {

constexpr auto drainLimit = std::chrono::seconds(120);
constexpr int largePipeBytes = 1 << 20;

// Writes whole lines under one lock, so that lines of different threads never interleave. The
// last large answer's text is sent from where it is kept wherever a line holds that very value,
// beside the text written around it: the line is never gathered into one string.
class Output {
public:
    Output(int fd, const LargeAnswerMemory& largeAnswers) : fd_(fd), largeAnswers_(largeAnswers) {}

    void send(const JSONValue& value) {
        const auto kept = largeAnswers_.current();
        try {
            const JSONValue known = kept ? kept->value : JSONValue();
            const std::string_view knownText = kept ? std::string_view(kept->text) : std::string_view();
            value.writeEncoded(known, knownText, [this](std::span<const std::string_view> pieces) { writeLine(pieces); });
        } catch (const std::exception&) {
            // not representable as JSON: dropped
        }
    }

private:
    void writeLine(std::span<const std::string_view> pieces) {
        std::vector<iovec> parts;
        parts.reserve(pieces.size() + 1);
        for (const std::string_view piece : pieces)
            if (!piece.empty()) parts.push_back({const_cast<char*>(piece.data()), piece.size()});
        static const char lineFeed = '\n';
        parts.push_back({const_cast<char*>(&lineFeed), 1});
        std::lock_guard guard(lock_);
        std::size_t first = 0;
        while (first < parts.size()) {
            const auto count = static_cast<int>(std::min<std::size_t>(parts.size() - first, IOV_MAX));
            const ssize_t n = ::writev(fd_, parts.data() + first, count);
            if (n < 0) {
                if (errno == EINTR) continue;
                return;  // the client has gone; keep serving until input ends
            }
            // Past the parts written whole, into the one written in part.
            auto left = static_cast<std::size_t>(n);
            while (first < parts.size() && left >= parts[first].iov_len) left -= parts[first++].iov_len;
            if (left > 0) {
                parts[first].iov_base = static_cast<char*>(parts[first].iov_base) + left;
                parts[first].iov_len -= left;
            }
        }
    }

    const int fd_;
    const LargeAnswerMemory& largeAnswers_;
    std::mutex lock_;
};

// Splits the input into lines; a line past the limit is skipped to its end and reported.
class LineReader {
public:
    explicit LineReader(int fd) : fd_(fd) {}

    struct Line {
        std::string text;
        bool oversized = false;
    };

    std::optional<Line> next() {
        for (;;) {
            if (const std::size_t feed = buffer_.find('\n', scanned_); feed != std::string::npos) {
                Line line{buffer_.substr(0, feed), skipping_ || feed > maximumInputLineBytes};
                buffer_.erase(0, feed + 1);
                scanned_ = 0;
                skipping_ = false;
                if (line.oversized) line.text.clear();
                return line;
            }
            scanned_ = buffer_.size();
            if (buffer_.size() > maximumInputLineBytes) {
                skipping_ = true;
                buffer_.clear();
                scanned_ = 0;
            }
            if (ended_) {
                if (buffer_.empty() && !skipping_) return std::nullopt;
                Line line{std::move(buffer_), skipping_};
                buffer_.clear();
                skipping_ = false;
                if (line.oversized) line.text.clear();
                return line;
            }
            char chunk[65536];
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ended_ = true;
                continue;
            }
            buffer_.append(chunk, static_cast<std::size_t>(n));
        }
    }

private:
    const int fd_;
    std::string buffer_;
    std::size_t scanned_ = 0;
    bool skipping_ = false;
    bool ended_ = false;
};

class Helper {
public:
    Helper(const Environment& environment, int outputFD)
        : connection_(environment),
          providersLocation_(connection_.providersURL),
          core_(connection_.appVersion,
                [location = providersLocation_] { return mcpkit::MCPProviderMarker::read(location); },
                connection_.catalog),
          output_(outputFD, connection_.waiter->largeAnswers()),
          queue_("tavlen-mcp.calls") {}

    // True when every call finished before the drain limit.
    bool run(int inputFD) {
        LineReader reader(inputFD);
        while (auto line = reader.next()) {
            if (line->oversized) {
                output_.send(parseError());
                continue;
            }
            const std::string_view text = trimmedLine(line->text);
            if (text.empty()) continue;
            JSONValue message;
            // A lone surrogate ("\ud800") is no character, yet a message that holds one still has
            // its id: it is read as U+FFFD, and its tool calls are refused in words.
            std::size_t loneSurrogates = 0;
            try {
                message = JSONValue::decodeCountingLoneSurrogates(text, loneSurrogates);
            } catch (const mcpkit::JSONTooDeep&) {
                answerTooDeep(text);
                continue;
            } catch (const std::exception&) {
                output_.send(parseError());
                continue;
            }
            const bool refuseCalls = loneSurrogates > 0;
            if (message.isArray())
                runBatch(*message.arrayValue(), refuseCalls);
            else
                handle(message, refuseCalls);
        }
        return group_.waitEmpty(drainLimit);
    }

private:
    static JSONValue parseError() { return MCPServerCore::error(nullptr, -32700, "Parse error"); }

    // A request nested too deep to read whole still has its id: it is answered under it, a tool
    // call with a refusal in words, so that its client does not wait out its time.
    void answerTooDeep(std::string_view text) {
        const std::optional<mcpkit::JSONRequestHead> head = mcpkit::JSONRequestHead::read(text);
        if (!head || head->id.isNull()) return output_.send(parseError());
        if (head->method != "tools/call") return output_.send(MCPServerCore::error(head->id, -32700, "Parse error"));
        MCPServerCore::ToolCall call;
        call.id = head->id;
        output_.send(core_.toolCallResponse(
            call, mcpkit::MCPBridge::textResult(
                      "Not done: the call's arguments nest lists or objects more than " +
                          std::to_string(JSONValue::maximumDepth) +
                          " levels deep, which Orvik does not read. Send them with fewer levels.",
                      true)));
    }

    static JSONValue loneSurrogateRefusal() {
        return mcpkit::MCPBridge::textResult(
            "Not done: the call's arguments hold a lone UTF-16 surrogate (an escape from \\ud800 to \\udfff "
            "without its pair), which is no character. Send the text without it.",
            true);
    }

    void handle(const JSONValue& message, bool refuseCalls) {
        MCPServerCore::Outcome outcome = core_.handle(message);
        if (refuseCalls && outcome.kind == MCPServerCore::Outcome::Kind::callTool) {
            output_.send(core_.toolCallResponse(outcome.call, loneSurrogateRefusal()));
            return;
        }
        switch (outcome.kind) {
            case MCPServerCore::Outcome::Kind::reply: output_.send(outcome.reply); break;
            case MCPServerCore::Outcome::Kind::none: break;
            case MCPServerCore::Outcome::Kind::callTool: {
                group_.enter();
                queue_.async([this, call = std::move(outcome.call)] {
                    const JSONValue result = forward(call);
                    output_.send(core_.toolCallResponse(call, result));
                    announceCatalogue();
                    group_.leave();
                });
                break;
            }
        }
    }

    // A batch that held a lone surrogate has every tool call in it refused: the reader cannot
    // tell which element held it.
    void runBatch(const JSONValue::Array& elements, bool refuseCalls) {
        std::vector<JSONValue> answers;
        for (const JSONValue& element : elements) {
            const MCPServerCore::Outcome outcome = core_.handle(element);
            switch (outcome.kind) {
                case MCPServerCore::Outcome::Kind::none: break;
                case MCPServerCore::Outcome::Kind::reply: answers.push_back(outcome.reply); break;
                case MCPServerCore::Outcome::Kind::callTool: {
                    if (refuseCalls) {
                        answers.push_back(core_.toolCallResponse(outcome.call, loneSurrogateRefusal()));
                        break;
                    }
                    const JSONValue result = forward(outcome.call);
                    announceCatalogue();
                    answers.push_back(core_.toolCallResponse(outcome.call, result));
                    break;
                }
            }
        }
        if (!answers.empty()) output_.send(JSONValue(std::move(answers)));
    }

    JSONValue forward(const MCPServerCore::ToolCall& call) const {
        const AppConnection connection = connection_;  // copies share the waiter, memory and catalogue
        try {
            return connection.call(call.name, call.arguments, call.client);
        } catch (const std::exception& error) {
            // A call always gets its answer line, even when something unforeseen fails.
            return mcpkit::MCPBridge::textResult(std::string("Could not talk to Orvik: ") + error.what(), true);
        }
    }

    void announceCatalogue() {
        if (connection_.catalog->takeRefreshNotice() && core_.hasLegacySession())
            output_.send(MCPServerCore::toolListChangedNotification());
    }

    const AppConnection connection_;
    const std::string providersLocation_;
    MCPServerCore core_;
    Output output_;
    CallGroup group_;
    CallQueue queue_;
};

}  // namespace

std::string_view trimmedLine(std::string_view line) {
    line = platform::text::trimWhiteSpace(line);
    return line;
}

int runHelper(const Environment& environment, int inputFD, int outputFD) {
    std::signal(SIGPIPE, SIG_IGN);
    // A pipe of the default 64 KiB takes a large answer in a dozen turns of writer and reader;
    // one that holds it whole takes it in one. Where the system refuses, the default serves.
    struct stat output{};
    if (::fstat(outputFD, &output) == 0 && S_ISFIFO(output.st_mode)) ::fcntl(outputFD, F_SETPIPE_SZ, largePipeBytes);
    auto helper = std::make_unique<Helper>(environment, outputFD);
    if (helper->run(inputFD)) return 0;
    // Calls still running end with the process; their workers must not outlive the objects.
    ::_exit(0);
}

}  // namespace orvikmcp
