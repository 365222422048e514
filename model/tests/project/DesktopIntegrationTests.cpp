/*
 * Checks the Linux desktop files with the system's own tools: one test validates the launcher
 * entry, the other builds a MIME database in a temporary folder and reads the lists generated
 * there. Both run their tool through a shell helper and need exit code 0, so a tool that isn't
 * installed fails its test.
 */
#include "model/tests/project/ProjectTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace fs = std::filesystem;

namespace {

const fs::path kLinux = fs::path(ORVIK_SOURCE_DIR) / "resources/linux";

// Gives the exit code, or -1 when the pipe can't be opened or the shell is ended by a signal.
// Errors are merged into the output so that failure messages show them.
int run(const std::string& command, std::string* output = nullptr) {
    std::string full = command + " 2>&1";
    FILE* pipe = ::popen(full.c_str(), "r");
    if (!pipe) return -1;
    char buf[512];
    std::string out;
    while (std::fgets(buf, sizeof buf, pipe)) out += buf;
    int status = ::pclose(pipe);
    if (output) *output = out;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(ProjectDesktopIntegration, DesktopEntryValidatesAndClaimsTheProjectType) {
    std::string out;
    ASSERT_EQ(run("desktop-file-validate '" + (kLinux / "orvik.desktop").string() + "'", &out), 0) << out;
    // The validator can print warnings and still exit with 0, so its output must be empty too.
    EXPECT_EQ(out, "");
    std::string entry = tavlen::testing::readFile(kLinux / "orvik.desktop");
    EXPECT_NE(entry.find("MimeType=application/x-orvik-project;"), std::string::npos);
    EXPECT_NE(entry.find("Exec=orvik %f"), std::string::npos);
}

TEST(ProjectDesktopIntegration, MimeDatabaseLearnsBothExtensions) {
    tavlen::testing::TempFolder tmp;
    // The tool is given the mime folder but takes its sources from the packages folder inside it.
    fs::create_directories(tmp / "mime/packages");
    fs::copy_file(kLinux / "orvik-mime.xml", tmp / "mime/packages/orvik-mime.xml");
    std::string out;
    ASSERT_EQ(run("update-mime-database '" + (tmp / "mime").string() + "'", &out), 0) << out;
    std::string globs = tavlen::testing::readFile(tmp / "mime/globs2");
    EXPECT_NE(globs.find("application/x-orvik-project:*.orvik"), std::string::npos) << globs;
    EXPECT_NE(globs.find("application/x-orvik-project:*.tavlenproj"), std::string::npos) << globs;
    std::string parents = tavlen::testing::readFile(tmp / "mime/subclasses");
    EXPECT_NE(parents.find("application/x-orvik-project application/json"), std::string::npos) << parents;
}
