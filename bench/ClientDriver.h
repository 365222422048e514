#pragma once
// A driver script of the official MCP SDK client (mcp-helper/tests/client/<name>.mjs), started
// with this process's environment on pipes, for the benchmarks that drive the real application
// through it. The benchmark's target defines ORVIK_SOURCE_DIR, ORVIK_BIN_DIR and ORVIK_NODE_PATH.
#include "bench/HelperPipe.h"

#include <string>
#include <vector>

extern char** environ;

namespace bench {

inline std::vector<std::string> ownEnvironment() {
    std::vector<std::string> entries;
    for (char** e = environ; *e; ++e) entries.emplace_back(*e);
    return entries;
}

// The script `name` on orvik-mcp and orvik of this build; throws when node cannot be started.
inline PipedChild spawnClientDriver(const std::string& name) {
    const std::string bin = ORVIK_BIN_DIR;
    return spawnPiped({ORVIK_NODE_PATH, std::string(ORVIK_SOURCE_DIR) + "/mcp-helper/tests/client/" + name,
                       bin + "/orvik-mcp", bin + "/orvik"},
                      ownEnvironment());
}

// The next line that the driver writes starting with `word`, skipping anything else it says;
// throws when its output ends first.
inline std::string expectLine(int fd, std::string& pending, const std::string& word) {
    for (;;) {
        std::string line = readLine(fd, pending);
        if (line.rfind(word, 0) == 0) return line;
    }
}

}  // namespace bench
