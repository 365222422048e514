#pragma once
// The real orvik-mcp executable, spawned with pipes on its standard input and output and its
// standard error kept in a file, so that tests speak to it as an AI client does.

#include "mcp-kit/JSONValue.h"

#include <map>
#include <optional>
#include <string>

namespace orvikmcp::testing {

class HelperProcess {
public:
    // The environment is this process's without any TAVLEN_MCP_ variable, plus the given ones.
    explicit HelperProcess(const std::map<std::string, std::string>& settings,
                           const std::string& executable = std::string(ORVIK_BINARY_DIR) + "/orvik-mcp");
    ~HelperProcess();

    void send(const std::string& line) { sendRaw(line + "\n"); }
    void sendJSON(const mcpkit::JSONValue& message) { send(message.encodedData()); }
    void sendRaw(const std::string& bytes);
    // The next output line; absent at end of output (or after a generous safety wait).
    std::optional<std::string> readLine(double seconds = 60);
    std::optional<mcpkit::JSONValue> readJSON(double seconds = 60);
    void closeInput();
    // The exit status once standard input is closed; -1 when it ended otherwise, or when it has
    // not ended within `seconds` (then it is killed). The default is beyond the helper's own
    // 120 s limit for calls still running at the end of input.
    int waitForExit(double seconds = 150);
    std::string errorOutput() const;

    // Sends "initialize" with the version and reads its answer.
    mcpkit::JSONValue initialize(const std::string& version = "2025-11-25");

private:
    int pid_ = -1;
    int input_ = -1;
    int output_ = -1;
    std::string errorPath_;
    std::string pending_;
    bool ended_ = false;
};

mcpkit::JSONValue request(int id, const std::string& method, const mcpkit::JSONValue& params);
mcpkit::JSONValue toolCall(int id, const std::string& tool, const mcpkit::JSONValue& arguments);
// The text of the first content item of a tools/call answer's result.
std::string resultText(const mcpkit::JSONValue& answer, std::size_t item = 0);
bool resultIsError(const mcpkit::JSONValue& answer);

}  // namespace orvikmcp::testing
