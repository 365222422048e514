/*
 * Runs the file-backed secret store against real files in a temporary folder and checks the
 * secrets, statuses and permission bits that come back. The fixture gives each test an empty root,
 * and the tests put files, links, folders or a pipe where the key file or its folder belongs
 * before calling read, store or remove. The last test needs no files and checks the status texts.
 */
#include "platform/secret/SecretFile.h"

#include "platform/system/AtomicFile.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace platform::secret;

namespace platform::secret {
// A failure shows the outcome, the secret by its length only.
void PrintTo(const SecretRead& read, std::ostream* out) {
    // Indexed by the value of Kind, so the order here must follow the enum's.
    static const char* const kinds[] = {"secret", "failed", "missing", "needsPermission"};
    *out << kinds[static_cast<int>(read.kind)];
    if (read.kind == SecretRead::Kind::secret) *out << " (" << read.secret.size() << " bytes)";
    if (read.kind == SecretRead::Kind::failed) *out << " (" << read.status << ")";
}
}  // namespace platform::secret

namespace {

const std::string kSecret = "pk_fileSecret0123456789abcdef";

// Uses lstat, so a link reports its own mode and not its target's. A missing path gives 0, which
// can't pass for 0700 or 0600.
unsigned modeOf(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Members are public because the case table's lambdas reach them through a SecretFileTest&, which
// protected access would refuse inside the derived test classes.
class SecretFileTest : public ::testing::Test {
public:
    void SetUp() override {
        // The process id keeps test processes running side by side out of each other's files.
        root_ = fs::temp_directory_path() / ("orvik-secret-file-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path folder() const { return root_ / "com.tavlen.Tavlen"; }
    fs::path file() const { return folder() / "pellam-key"; }
    // Goes round SecretFile::store, so a test can plant content of any size or encoding.
    void put(const std::string& content) {
        fs::create_directories(folder());
        platform::AtomicFile::write(file(), content);
    }

    fs::path root_;
};

TEST_F(SecretFileTest, StoresOwnerOnlyInAPrivateFolderAndReadsItBack) {
    ASSERT_EQ(SecretFile::store(file(), kSecret), 0);
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(modeOf(file()), 0600u);
    EXPECT_EQ(SecretFile::read(file()), SecretRead::found(kSecret));
    ASSERT_EQ(SecretFile::remove(file()), 0);
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_EQ(SecretFile::read(file()), SecretRead::missing());
    EXPECT_EQ(SecretFile::remove(file()), 0) << "nothing to remove is no failure";
}

TEST_F(SecretFileTest, TightensAnOpenFolderAndAnOpenFile) {
    fs::create_directories(folder());
    ::chmod(folder().c_str(), 0755);
    // Written before the chmod below, so the file is 0644 whatever mode the write gave it.
    put("old");
    ::chmod(file().c_str(), 0644);
    ASSERT_EQ(SecretFile::store(file(), kSecret), 0);
    EXPECT_EQ(modeOf(folder()), 0700u);
    EXPECT_EQ(modeOf(file()), 0600u);
    EXPECT_EQ(SecretFile::read(file()), SecretRead::found(kSecret));
}

TEST_F(SecretFileTest, ReadsOnlyAKeySizedRegularFileOfThisUser) {
    struct Case {
        const char* name;
        std::function<void(SecretFileTest&)> make;
        SecretRead expected;
    };
    // The size limit is tried on both sides: 4096 bytes are found, 4097 are refused from st_size
    // alone.
    const std::vector<Case> cases{
        {"no file", [](SecretFileTest&) {}, SecretRead::missing()},
        {"empty file", [](SecretFileTest& t) { t.put(""); }, SecretRead::missing()},
        {"not UTF-8", [](SecretFileTest& t) { t.put("pk_\xff\xfe"); }, SecretRead::missing()},
        {"largest secret", [](SecretFileTest& t) { t.put(std::string(kMostSecretBytes, 'k')); },
         SecretRead::found(std::string(kMostSecretBytes, 'k'))},
        {"too large", [](SecretFileTest& t) { t.put(std::string(kMostSecretBytes + 1, 'k')); },
         SecretRead::failed(kStatusFileRefused)},
        {"a folder", [](SecretFileTest& t) { fs::create_directories(t.file()); }, SecretRead::failed(kStatusFileRefused)},
        {"a pipe", [](SecretFileTest& t) {
             // The pipe has no writer, so a plain blocking open for reading would hang; lstat
             // refuses it before any open.
             fs::create_directories(t.folder());
             ::mkfifo(t.file().c_str(), 0600);
         }, SecretRead::failed(kStatusFileRefused)},
        {"a link to a secret elsewhere", [](SecretFileTest& t) {
             fs::create_directories(t.folder());
             platform::AtomicFile::write(t.root_ / "elsewhere", kSecret);
             fs::create_symlink(t.root_ / "elsewhere", t.file());
         }, SecretRead::failed(kStatusFileRefused)},
    };
    for (const auto& c : cases) {
        // Clears what the previous case left, as a folder or link at the key's name would spoil
        // the next one.
        fs::remove_all(folder());
        c.make(*this);
        EXPECT_EQ(SecretFile::read(file()), c.expected) << c.name;
    }
}

TEST_F(SecretFileTest, AStoreOverAFolderOrALinkLeavesItAlone) {
    fs::create_directories(folder());
    platform::AtomicFile::write(root_ / "elsewhere", "theirs");
    fs::create_symlink(root_ / "elsewhere", file());
    EXPECT_EQ(SecretFile::store(file(), kSecret), kStatusFileRefused);
    EXPECT_EQ(platform::AtomicFile::read(root_ / "elsewhere"), "theirs");
    // Removes the link itself, not its target, freeing the name for a folder.
    fs::remove(file());
    fs::create_directories(file());
    EXPECT_EQ(SecretFile::store(file(), kSecret), kStatusFileRefused);
}

TEST_F(SecretFileTest, AFolderThatIsALinkIsRefused) {
    fs::create_directories(root_ / "real");
    fs::create_symlink(root_ / "real", folder());
    // The folder check uses lstat and sees a link, not a directory, so the status is unwritable
    // rather than refused.
    EXPECT_EQ(SecretFile::store(file(), kSecret), kStatusFileUnwritable);
    EXPECT_FALSE(fs::exists(root_ / "real" / "pellam-key"));
}

TEST(SecretStatusText, NamesOurStatusesOnly) {
    for (const std::int32_t status : {kStatusServiceError, kStatusLocked, kStatusFileUnreadable, kStatusFileUnwritable,
                                      kStatusFileRefused}) {
        ASSERT_TRUE(statusText(status).has_value()) << status;
        EXPECT_FALSE(statusText(status)->empty());
    }
    // 0 is success and has no text.
    EXPECT_FALSE(statusText(0));
    EXPECT_FALSE(statusText(-25300));
}

}  // namespace
