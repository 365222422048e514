// The identity of a local file that approvals and receipts record, judged by `stat` (which reads
// the same attributes through another program) and by jq (which reads our JSON text).
#include "Tavlen/cloud/jobs/PellamFileIdentity.h"

#include "platform/system/tests/JqJudge.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
using mcpkit::JSONValue;

// What `stat` prints for the item itself (links not followed) in `format`.
std::string fileIdentityStat(const fs::path& file, const std::string& format) {
    const std::string command = "stat -c '" + format + "' '" + file.string() + "' 2>/dev/null";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[512];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        ::pclose(pipe);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

void fileIdentityWrite(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Sets the modification time, so that a rewrite within one clock tick still reads as a change.
void fileIdentityTouch(const fs::path& file, long seconds, long nanoseconds) {
    const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

class FileIdentity : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/orvik-identity-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder = pattern;
        file = folder / "take.mov";
        fileIdentityWrite(file, "twelve bytes");
    }
    void TearDown() override { fs::remove_all(folder); }

    // The identity's five members as jq reads them from our text, one line of "path device
    // inode bytes", and `stat`'s line for the same file.
    void expectJudged(const JSONValue& identity, const fs::path& statted) {
        ORVIK_REQUIRE_TOOL("jq");
        ORVIK_REQUIRE_TOOL("stat");
        const std::string text = identity.encodedData();
        EXPECT_EQ(orviktest::jqOf(text, R"([.path, .device, .inode, .bytes] | join(" "))", "-r"),
                  fileIdentityStat(statted, "%n %d %i %s"));
        EXPECT_EQ(orviktest::jqOf(text, "[.device, .inode, .bytes, .modified] | map(type)"),
                  R"(["string","string","string","number"])");
        EXPECT_EQ(orviktest::jqOf(text, "keys"), R"(["bytes","device","inode","modified","path"])");
        // stat gives the time to the nanosecond; a double near 2^31 holds it to a microsecond.
        const std::string modified = fileIdentityStat(statted, "%.9Y");
        ASSERT_FALSE(modified.empty());
        EXPECT_NEAR(*identity["modified"]->doubleValue(), std::strtod(modified.c_str(), nullptr), 1e-6);
    }

    fs::path folder;
    fs::path file;
};

TEST_F(FileIdentity, DescribesTheFileAsStatReadsIt) {
    fileIdentityTouch(file, 1766000000, 250000000);
    const JSONValue identity = fileIdentityJSON(file);
    EXPECT_EQ(*identity.stringMember("path"), file.string());
    EXPECT_EQ(*identity.stringMember("bytes"), "12");
    EXPECT_DOUBLE_EQ(*identity["modified"]->doubleValue(), 1766000000.25);
    expectJudged(identity, file);
}

TEST_F(FileIdentity, ThePathIsStandardisedAndAbsolute) {
    fs::create_directory(folder / "sub");
    const fs::path written = folder.string() + "//sub/./..//take.mov";
    EXPECT_EQ(*fileIdentityJSON(written).stringMember("path"), file.string());

    // A relative path names the file in the working folder; the identity never depends on it.
    const fs::path before = fs::current_path();
    fs::current_path(folder / "sub");
    const JSONValue relative = fileIdentityJSON("../take.mov");
    fs::current_path(before);
    EXPECT_EQ(relative, fileIdentityJSON(file));
}

TEST_F(FileIdentity, ARenameKeepsTheObjectButChangesThePath) {
    const JSONValue before = fileIdentityJSON(file);
    const fs::path moved = folder / "renamed.mov";
    fs::rename(file, moved);
    const JSONValue after = fileIdentityJSON(moved);
    EXPECT_NE(before, after);
    EXPECT_NE(*after.stringMember("path"), *before.stringMember("path"));
    for (const char* kept : {"device", "inode", "bytes", "modified"})
        EXPECT_EQ(*after[kept], *before[kept]) << kept;
    expectJudged(after, moved);
}

TEST_F(FileIdentity, ARewriteInPlaceKeepsPathAndInodeButChangesTimeAndSize) {
    fileIdentityTouch(file, 1766000000, 0);
    const JSONValue before = fileIdentityJSON(file);
    {
        // Rewritten through the same inode, as an editor that saves in place does.
        std::fstream same(file, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
        same << "a longer body than before";
    }
    fileIdentityTouch(file, 1766000042, 0);
    const JSONValue after = fileIdentityJSON(file);
    EXPECT_NE(before, after);
    EXPECT_EQ(*after["path"], *before["path"]);
    EXPECT_EQ(*after["inode"], *before["inode"]);
    EXPECT_NE(*after["modified"], *before["modified"]);
    EXPECT_EQ(*after.stringMember("bytes"), "25");
    expectJudged(after, file);
}

TEST_F(FileIdentity, AReplacementUnderTheSameNameIsAnotherFile) {
    fileIdentityTouch(file, 1766000000, 0);
    const JSONValue before = fileIdentityJSON(file);
    // Same name, same size, same time: only the file-system object differs.
    const fs::path other = folder / "other.mov";
    fileIdentityWrite(other, "twelve bytes");
    fileIdentityTouch(other, 1766000000, 0);
    fs::rename(other, file);
    EXPECT_NE(fileIdentityJSON(file), before);
}

TEST_F(FileIdentity, ALinkIsDescribedNotFollowed) {
    const fs::path link = folder / "link.mov";
    fs::create_symlink(file, link);
    const JSONValue identity = fileIdentityJSON(link);
    EXPECT_EQ(*identity.stringMember("path"), link.string());
    EXPECT_NE(*identity["inode"], *fileIdentityJSON(file)["inode"]);
    expectJudged(identity, link);

    // A dangling link still has attributes of its own.
    fs::remove(file);
    EXPECT_NO_THROW(fileIdentityJSON(link));
}

TEST_F(FileIdentity, UnreadableAttributesFailWithTheSystemsError) {
    struct Case {
        const char* what;
        fs::path path;
        int error;
    };
    const Case cases[] = {
        {"missing file", folder / "gone.mov", ENOENT},
        {"missing folder", folder / "gone" / "take.mov", ENOENT},
        {"a file taken for a folder", file / "take.mov", ENOTDIR},
        {"empty path", fs::path(), ENOENT},
    };
    for (const Case& c : cases) {
        try {
            fileIdentityJSON(c.path);
            ADD_FAILURE() << c.what << ": no failure";
        } catch (const fs::filesystem_error& error) {
            EXPECT_EQ(error.code().value(), c.error) << c.what;
            EXPECT_EQ(error.path1(), c.path) << c.what;
        }
    }
}

TEST_F(FileIdentity, AFolderWithoutSearchPermissionHidesItsFiles) {
    fs::create_directory(folder / "locked");
    const fs::path hidden = folder / "locked" / "take.mov";
    fileIdentityWrite(hidden, "x");
    fs::permissions(folder / "locked", fs::perms::none);
    // Root searches every folder, so the read is made by a child that gave up root first.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) ::_exit(3);
        try {
            fileIdentityJSON(hidden);
            ::_exit(1);
        } catch (const fs::filesystem_error& error) {
            ::_exit(error.code().value() == EACCES ? 0 : 2);
        } catch (...) {
            ::_exit(4);
        }
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    fs::permissions(folder / "locked", fs::perms::owner_all);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: no failure, 2: another error, 3: could not leave root";
}

}  // namespace
}  // namespace tavlen
