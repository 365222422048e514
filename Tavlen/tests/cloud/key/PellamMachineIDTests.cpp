/*
 * Checks how a machine's id file becomes a fixed-length identifier: platformUUID reads and trims
 * the id, and machineIdentifier hashes it together with a salt. The expected digest comes from the
 * openssl command line, so a second implementation judges the result. The fixture gives each test
 * a temporary folder, where the file helper writes the inputs.
 */
#include "Tavlen/cloud/key/PellamMachineID.h"

#include "KeyTestRun.h"
#include "platform/system/AtomicFile.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace tavlen;

namespace {

class MachineID : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's folder.
        folder_ = fs::temp_directory_path() / ("orvik-machine-id-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    fs::path file(const std::string& name, const std::string& content) {
        const fs::path path = folder_ / name;
        platform::AtomicFile::write(path, content);
        return path;
    }

    // openssl's SHA-256 of exactly these bytes.
    std::string opensslDigest(const std::string& bytes) {
        const auto run = keytest::run({"openssl", "dgst", "-sha256", "-r", file("digest-input", bytes).string()});
        EXPECT_EQ(run.exitCode, 0) << run.out;
        // With -r openssl prints the digest, a space and then the file name, so the text before
        // the first space is the bare digest.
        return run.out.substr(0, run.out.find(' '));
    }

    fs::path folder_;
};

TEST_F(MachineID, IsOpensslsDigestOfTheTrimmedUpperCasedIdAndTheSalt) {
    KEYTEST_REQUIRE_JUDGES("openssl");
    // The digest check below uses the same constant on both sides and so passes with any salt;
    // this line is what notices a change of its length.
    ASSERT_EQ(kPellamMachineSalt.size(), 26u);
    const std::string id = "4c4c4544004a3910804cb7c04f4e3732";
    const auto uuid = platformUUID(file("machine-id", "  " + id + " \n"));
    ASSERT_TRUE(uuid.has_value());
    // Reading trims but keeps the lower case. The upper-casing happens in machineIdentifier, which
    // is why openssl is given the id in capitals.
    EXPECT_EQ(*uuid, id);
    EXPECT_EQ(machineIdentifier(*uuid), opensslDigest("4C4C4544004A3910804CB7C04F4E3732" + std::string(kPellamMachineSalt)));
}

TEST_F(MachineID, CaseAndSurroundingSpaceGiveTheSameId) {
    const std::string base = machineIdentifier("AB12CD34-0000-4000-8000-00000000EF56");
    EXPECT_EQ(machineIdentifier("ab12cd34-0000-4000-8000-00000000ef56"), base);
    EXPECT_EQ(machineIdentifier(" \t ab12CD34-0000-4000-8000-00000000eF56\n\r\n"), base);
    // One changed digit must change the result; a function returning a constant would pass the
    // lines above.
    EXPECT_NE(machineIdentifier("ab12cd34-0000-4000-8000-00000000ef57"), base);
}

TEST_F(MachineID, IsAlways64LowerCaseHexDigits) {
    const std::vector<std::string> uuids{"", "x", "0123456789abcdef0123456789abcdef", std::string(300, 'Z'), "\xc3\xa9t\xc3\xa9"};
    for (const auto& uuid : uuids) {
        const std::string id = machineIdentifier(uuid);
        EXPECT_EQ(id.size(), 64u) << uuid;
        EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos) << id;
    }
}

TEST_F(MachineID, NoneWithoutAUsableFile) {
    EXPECT_FALSE(platformUUID(folder_ / "no-such-file"));
    EXPECT_FALSE(platformUUID(file("empty", "")));
    EXPECT_FALSE(platformUUID(file("blank", " \n\n")));
    std::string tooLong(1000, 'a');
    // The newline ends the line properly, so it is the length alone that gets this file refused.
    tooLong.push_back('\n');
    EXPECT_FALSE(platformUUID(file("too-long", tooLong)));
    EXPECT_FALSE(platformUUID(folder_));
    // Only the first line is the id.
    EXPECT_EQ(platformUUID(file("two-lines", "abc\ndef\n")), std::optional<std::string>("abc"));
}

TEST_F(MachineID, TheProcessIdComesFromThisMachinesId) {
    const auto uuid = platformUUID();
    if (!uuid) {
        // Without a readable id there is no identifier at all, rather than the hash of an empty
        // string.
        EXPECT_FALSE(pellamMachineIdentifier().has_value());
        return;
    }
    ASSERT_TRUE(pellamMachineIdentifier().has_value());
    EXPECT_EQ(*pellamMachineIdentifier(), machineIdentifier(*uuid));
}

}  // namespace
