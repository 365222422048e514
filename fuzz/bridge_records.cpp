// The readers of what arrives over the bridge socket: the line reader and the request and
// answer records. The bytes go through a real socket pair, delivered in two parts so that lines
// also arrive split. A connection carries one line each way, so a reader drops what follows the
// first line feed of what it took: every line read must be a run of the input without a line
// feed, a single line must come back whole, and every record that reads writes back to a record
// that reads the same.
#include "fuzz/FuzzCheck.h"
#include "mcp-kit/MCPBridge.h"
#include "mcp-kit/MCPUnixSocket.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <sys/socket.h>
#include <unistd.h>

namespace Bridge = mcpkit::MCPBridge;
namespace Socket = mcpkit::MCPUnixSocket;

namespace {

template <class Record>
void checkRecord(std::string_view line) {
    const std::optional<Record> record = Record::decode(line);
    if (!record) return;
    const std::string written = record->encoded();
    const std::optional<Record> again = Record::decode(written);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *record);
    FUZZ_CHECK(again->encoded() == written);
    FUZZ_CHECK(record->bridge == again->bridge);
}

std::vector<std::string> expectedLines(std::string_view bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t feed = bytes.find('\n', start);
        if (feed == std::string_view::npos) {
            lines.emplace_back(bytes.substr(start));
            break;
        }
        lines.emplace_back(bytes.substr(start, feed - start));
        start = feed + 1;
    }
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks where the delivery is split; the rest is what the peer sends.
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t split = bytes.empty() ? 0 : data[0] % (bytes.size() + 1);

    // Inputs are far smaller than a socket's buffer, so the sends never block.
    int ends[2];
    FUZZ_CHECK(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0);
    const auto sendAll = [&](std::string_view part) {
        while (!part.empty()) {
            const ssize_t n = ::send(ends[0], part.data(), part.size(), MSG_NOSIGNAL);
            FUZZ_CHECK(n > 0);
            part.remove_prefix(static_cast<std::size_t>(n));
        }
    };

    const std::vector<std::string> expected = expectedLines(bytes);
    std::vector<std::string> read;
    std::string gathered;
    // First part: the stepwise reader that the helper's waiter uses takes the first line, or
    // keeps the unfinished one.
    sendAll(bytes.substr(0, split));
    for (;;) {
        const Socket::LineProgress progress = Socket::readAvailable(ends[1], gathered, Bridge::maximumLineBytes);
        FUZZ_CHECK(progress != Socket::LineProgress::ended);
        if (progress == Socket::LineProgress::partial) break;
        read.push_back(gathered);
        gathered.clear();
    }
    // Second part and the end: the blocking reader and the stepwise one in turn.
    sendAll(bytes.substr(split));
    ::shutdown(ends[0], SHUT_WR);
    for (bool stepwise = !gathered.empty();; stepwise = !stepwise) {
        if (stepwise) {
            const Socket::LineProgress progress = Socket::readAvailable(ends[1], gathered, Bridge::maximumLineBytes);
            FUZZ_CHECK(progress != Socket::LineProgress::partial);  // everything has arrived
            if (progress == Socket::LineProgress::ended) break;
            read.push_back(gathered);
            gathered.clear();
        } else {
            const auto line = Socket::readLine(ends[1], Bridge::maximumLineBytes);
            if (!line) break;
            read.push_back(*line);
        }
    }
    ::close(ends[0]);
    ::close(ends[1]);
    FUZZ_CHECK(read.size() <= expected.size());
    for (const std::string& line : read) {
        FUZZ_CHECK(line.find('\n') == std::string::npos);
        FUZZ_CHECK(bytes.find(line) != std::string_view::npos);
    }
    const std::size_t feed = bytes.find('\n');
    if (feed == std::string_view::npos || feed + 1 == bytes.size()) FUZZ_CHECK(read == expected);

    for (const std::string& line : read) {
        checkRecord<Bridge::Request>(line);
        checkRecord<Bridge::Response>(line);
    }
    return 0;
}
