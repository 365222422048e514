/*
 * Gives the transfer tests their file helpers and the check on reported progress. The helpers keep
 * no state between calls, and the byte comparison is left to cmp in a child process, whose exit
 * code 0 means equal. A folder that cannot be opened gives an empty list, and a cmp that cannot be
 * started gives false.
 */
#include "Tavlen/tests/cloud/transfer/TransferTestFiles.h"

#include "platform/system/ChildProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace transfertest {

namespace fs = std::filesystem;

std::vector<std::string> partFiles(const fs::path& folder) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.find(".part-") != std::string::npos) found.push_back(name);
    }
    return found;
}

bool sameBytes(const fs::path& a, const fs::path& b) {
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_t pid = -1;
    const int rc = platform::spawnChild("/usr/bin/cmp", {"-s", a.string(), b.string()}, std::nullopt, null, null, pid);
    ::close(null);
    if (rc != 0) return false;
    int status = 0;
    // A signal can break the wait with EINTR. Going on then would read a status that is still 0,
    // which counts as a normal exit with code 0, that is, as equal files.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

void expectWholeRisingSteps(const std::vector<double>& values) {
    ASSERT_FALSE(values.empty());
    EXPECT_DOUBLE_EQ(values.back(), 1.0);
    for (std::size_t i = 0; i + 1 < values.size(); ++i) {
        const double percent = values[i] * 100;
        // The comparison forgives a few units of rounding: 0.29 * 100 is 28.999999999999996, which
        // still passes as 29.
        EXPECT_DOUBLE_EQ(percent, static_cast<double>(static_cast<int>(percent + 0.5))) << values[i];
        if (i > 0) {
            EXPECT_LT(values[i - 1], values[i]);
        }
    }
    // 0 to 100 percent makes 101 rising values, and the closing 1.0, which the loop leaves out,
    // may repeat the one before it: 102.
    EXPECT_LE(values.size(), 102u);
}

}  // namespace transfertest
