#pragma once
// The Qt event loop the bridge hands calls to, and a client that talks to the bridge socket
// from another thread while the test thread runs that loop.
#include "mcp-kit/MCPBridge.h"
#include "mcp-kit/MCPUnixSocket.h"

#include <QApplication>
#include <QThread>

#include <chrono>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <unistd.h>

namespace tavlen::testing {

inline QCoreApplication& eventLoop() {
    if (auto* existing = QCoreApplication::instance()) return *existing;
    static int argc = 1;
    static char name[] = "tavlen_ai_tests";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static QCoreApplication* created = new QApplication(argc, argv);
    return *created;
}

// Runs the main thread's events until the future is ready (a minute at most, then it fails).
template <class T>
T pumpUntil(std::future<T>& future) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (future.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready) {
        QCoreApplication::processEvents();
        if (std::chrono::steady_clock::now() > limit) throw std::runtime_error("the bridge did not answer");
    }
    return future.get();
}

// One exchange on a fresh connection: the line sent, the answer line or nothing.
inline std::optional<std::string> bridgeExchange(const std::string& path, const std::string& line) {
    const int fd = mcpkit::MCPUnixSocket::connect(path, 5);
    std::optional<std::string> answer;
    try {
        mcpkit::MCPUnixSocket::writeLine(fd, line);
        answer = mcpkit::MCPUnixSocket::readLine(fd, mcpkit::MCPBridge::maximumLineBytes, 60);
    } catch (const mcpkit::MCPUnixSocket::SocketError&) {
        answer.reset();
    }
    ::close(fd);
    return answer;
}

inline std::optional<mcpkit::MCPBridge::Response> call(const std::string& path, const mcpkit::MCPBridge::Request& request) {
    auto future = std::async(std::launch::async, [&] { return bridgeExchange(path, request.encoded()); });
    auto line = pumpUntil(future);
    if (!line) return std::nullopt;
    return mcpkit::MCPBridge::Response::decode(*line);
}

inline std::string resultText(const mcpkit::JSONValue& result) {
    const auto* content = result["content"] ? result["content"]->arrayValue() : nullptr;
    if (!content || content->empty()) return {};
    const std::string* text = (*content)[0].stringMember("text");
    return text ? *text : std::string();
}

inline bool isError(const mcpkit::JSONValue& result) {
    return result["isError"] && result["isError"]->boolValue() == true;
}

inline std::string temporarySocketPath(const std::string& name) {
    return "/tmp/orvik-ai-" + std::to_string(::getpid()) + "-" + name + ".sock";
}

}  // namespace tavlen::testing
