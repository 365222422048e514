// The key in a real desktop keyring (gnome-keyring on a private session bus) and in its file
// where no bus answers. Each case runs its twin of KeyringChild in a child process with a
// HOME, data folders and bus of its own, so this process's environment stays as it was.
#include "Tavlen/cloud/key/KeychainSecret.h"
#include "Tavlen/cloud/key/KeychainSecretCache.h"
#include "Tavlen/cloud/key/PellamKey.h"

#include "KeyTestRun.h"
#include "OrvikTestPaths.h"
#include "platform/secret/SecretFile.h"
#include "platform/system/AtomicFile.h"

#include <gtest/gtest.h>

#include <fstream>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace tavlen;
using ReadResult = KeychainSecret::ReadResult;

namespace {

constexpr const char* kChildVariable = "ORVIK_KEYRING_CHILD";
const std::string kFirstKey = "pk_firstKeyringKey0123456789";
const std::string kSecondKey = "pk_secondKeyringKey9876543210";

class ChildHome {
public:
    ChildHome() : root_(fs::temp_directory_path() / ("orvik-keyring-" + std::to_string(::getpid()))) {
        fs::remove_all(root_);
        fs::create_directories(root_ / "home");
        fs::create_directories(root_ / "run");
        fs::permissions(root_ / "run", fs::perms::owner_all);
    }
    ~ChildHome() { fs::remove_all(root_); }

    // `env -i` with only what the child needs: this test's own HOME and XDG folders.
    std::vector<std::string> environment(const std::vector<std::string>& extra) const {
        const char* path = std::getenv("PATH");
        std::vector<std::string> argv{"/usr/bin/env", "-i", std::string("PATH=") + (path ? path : "/usr/bin:/bin"),
                                      "HOME=" + (root_ / "home").string(),
                                      "XDG_DATA_HOME=" + (root_ / "home/.local/share").string(),
                                      "XDG_CONFIG_HOME=" + (root_ / "home/.config").string(),
                                      "XDG_CACHE_HOME=" + (root_ / "home/.cache").string(),
                                      "XDG_RUNTIME_DIR=" + (root_ / "run").string(), "LANG=C.UTF-8",
                                      std::string(kChildVariable) + "=1"};
        // A sanitizer build's settings (its leak suppressions) hold for the child as well.
        for (const char* name : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
            if (const char* value = std::getenv(name)) argv.push_back(std::string(name) + "=" + value);
        argv.insert(argv.end(), extra.begin(), extra.end());
        return argv;
    }

private:
    fs::path root_;
};

std::string self() { return fs::read_symlink("/proc/self/exe").string(); }

// Runs the child case under dbus-run-session with a keyring of its own.
keytest::Run inKeyringSession(const ChildHome& home, const std::string& childCase) {
    auto argv = home.environment({"ORVIK_KEYRING_PASSWORD=orvik-test-password", "dbus-run-session", "--",
                                  std::string(orvik_source_dir()) + "/Tavlen/tests/cloud/key/keyring-session.sh",
                                  self(), "--gtest_filter=KeyringChild." + childCase});
    return keytest::run(argv);
}

bool childPassed(const keytest::Run& run) {
    return run.exitCode == 0 && run.out.find("[  PASSED  ] 1 test") != std::string::npos;
}

TEST(KeychainSecretKeyring, StoresReadsAndRemovesTheKeyInTheKeyring) {
    KEYTEST_REQUIRE_JUDGES("dbus-run-session", "gnome-keyring-daemon", "secret-tool");
    ChildHome home;
    const auto run = inKeyringSession(home, "StoreReadExistsRemove");
    EXPECT_TRUE(childPassed(run)) << run.out;
}

TEST(KeychainSecretKeyring, ALockedKeyringNeedsPermission) {
    KEYTEST_REQUIRE_JUDGES("dbus-run-session", "gnome-keyring-daemon", "gdbus");
    ChildHome home;
    const auto run = inKeyringSession(home, "LockedKeyring");
    EXPECT_TRUE(childPassed(run)) << run.out;
}

TEST(KeychainSecretKeyring, WithoutABusTheKeyGoesToAFileOnlyTheUserReads) {
    KEYTEST_REQUIRE_JUDGES("stat");
    ChildHome home;
    auto argv = home.environment({"DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/orvik-no-bus", self(),
                                  "--gtest_filter=KeyringChild.NoBus"});
    const auto run = keytest::run(argv);
    EXPECT_TRUE(childPassed(run)) << run.out;
}

// ---- the children: they run only inside the cases above -------------------------------------

class KeyringChild : public ::testing::Test {
protected:
    void SetUp() override {
        if (!std::getenv(kChildVariable)) GTEST_SKIP() << "runs only as the child of a KeychainSecretKeyring case";
    }

    static fs::path dataFolder() { return fs::path(std::getenv("XDG_DATA_HOME")) / "com.tavlen.Tavlen"; }
    static fs::path keyFile() { return dataFolder() / "pellam-key"; }

    // What secret-tool finds for the key's service and account (the key itself: never shown).
    static keytest::Run lookup() {
        return keytest::run({"secret-tool", "lookup", "service", "com.tavlen.Tavlen.pellam", "account", "api-key"});
    }
    // The labels of the items secret-tool finds, one line each.
    static std::vector<std::string> labels() {
        const auto run = keytest::run({"secret-tool", "search", "--all", "service", "com.tavlen.Tavlen.pellam",
                                       "account", "api-key"});
        std::vector<std::string> found;
        std::istringstream lines(run.out);
        for (std::string line; std::getline(lines, line);)
            if (line.rfind("label = ", 0) == 0) found.push_back(line.substr(8));
        return found;
    }
    // The files under HOME (the keyring's own among them) that hold `secret` as it is.
    static std::vector<std::string> filesHolding(const std::string& secret) {
        std::vector<std::string> holding;
        for (const auto& entry : fs::recursive_directory_iterator(std::getenv("HOME"))) {
            if (!entry.is_regular_file() || entry.file_size() > (1u << 20)) continue;
            std::ifstream in(entry.path(), std::ios::binary);
            const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            if (content.find(secret) != std::string::npos) holding.push_back(entry.path().string());
        }
        return holding;
    }
    static std::string mode(const fs::path& path) {
        auto run = keytest::run({"stat", "-c", "%a", path.string()});
        while (!run.out.empty() && run.out.back() == '\n') run.out.pop_back();
        return run.out;
    }
};

TEST_F(KeyringChild, StoreReadExistsRemove) {
    const KeychainSecret& secret = pellamKeySecret();
    ASSERT_EQ(secret.storage(), KeychainSecret::Storage::keyring);
    EXPECT_FALSE(secret.exists());
    EXPECT_EQ(secret.read(false), ReadResult::missing());

    // A file a keyless session once left still gives its key while the keyring has none, and
    // is gone once the keyring holds the key.
    ASSERT_EQ(platform::secret::SecretFile::store(keyFile(), kSecondKey), 0);
    EXPECT_TRUE(secret.exists());
    EXPECT_EQ(secret.read(false), ReadResult::found(kSecondKey));

    secret.store(kFirstKey);
    EXPECT_TRUE(secret.exists());
    EXPECT_EQ(secret.read(false), ReadResult::found(kFirstKey));
    auto found = lookup();
    EXPECT_EQ(found.exitCode, 0);
    EXPECT_TRUE(found.out == kFirstKey) << "secret-tool found " << keytest::masked(found.out);
    EXPECT_EQ(labels(), std::vector<std::string>{"Orvik Pellam API key"});
    EXPECT_FALSE(fs::exists(keyFile()));
    EXPECT_EQ(filesHolding(kFirstKey), std::vector<std::string>{});
    EXPECT_EQ(filesHolding(kSecondKey), std::vector<std::string>{});

    // A second store changes the key of the same item.
    secret.store(kSecondKey);
    EXPECT_EQ(secret.read(false), ReadResult::found(kSecondKey));
    EXPECT_TRUE(lookup().out == kSecondKey);
    EXPECT_EQ(labels(), std::vector<std::string>{"Orvik Pellam API key"});

    // The cache reads it once and then answers alone.
    KeychainSecretCache cache(secret);
    EXPECT_EQ(cache.read(), ReadResult::found(kSecondKey));

    secret.remove();
    EXPECT_FALSE(secret.exists());
    EXPECT_EQ(secret.read(false), ReadResult::missing());
    found = lookup();
    EXPECT_NE(found.exitCode, 0);
    EXPECT_TRUE(found.out.find(kSecondKey) == std::string::npos);
    EXPECT_EQ(cache.read(), ReadResult::found(kSecondKey)) << "the cache is emptied by the account, not by a removal";
    EXPECT_NO_THROW(secret.remove());

    // An item made elsewhere keeps its label when the key is stored over it: an update, not a
    // second item.
    const auto made = keytest::run({"secret-tool", "store", "--label=Made elsewhere", "service",
                                    "com.tavlen.Tavlen.pellam", "account", "api-key"},
                                   kFirstKey);
    ASSERT_EQ(made.exitCode, 0) << made.out;
    secret.store(kSecondKey);
    EXPECT_EQ(labels(), std::vector<std::string>{"Made elsewhere"});
    EXPECT_EQ(secret.read(false), ReadResult::found(kSecondKey));
    EXPECT_EQ(filesHolding(kSecondKey), std::vector<std::string>{});
}

TEST_F(KeyringChild, LockedKeyring) {
    const KeychainSecret& secret = pellamKeySecret();
    secret.store(kFirstKey);
    ASSERT_EQ(secret.read(false), ReadResult::found(kFirstKey));
    const auto locked = keytest::run({"gdbus", "call", "--session", "--dest", "org.freedesktop.secrets",
                                      "--object-path", "/org/freedesktop/secrets", "--method",
                                      "org.freedesktop.Secret.Service.Lock",
                                      "['/org/freedesktop/secrets/collection/login']"});
    ASSERT_EQ(locked.exitCode, 0) << locked.out;

    // A file left from a session without a keyring does not stand in for a locked keyring.
    ASSERT_EQ(platform::secret::SecretFile::store(keyFile(), kSecondKey), 0);
    EXPECT_EQ(secret.read(false), ReadResult::needsPermission());
    EXPECT_FALSE(secret.exists()) << "a key behind a locked keyring counts as absent";
    KeychainSecretCache cache(secret);
    const auto fresh = readPellamKey(cache, true);
    ASSERT_TRUE(std::holds_alternative<PellamKeyUnavailable>(fresh));
    EXPECT_EQ(std::get<PellamKeyUnavailable>(fresh).kind, PellamKeyUnavailable::Kind::needsPermission);
    // Asking is allowed here, but this session has no desktop to ask on: the keyring stays
    // locked and the answer is unchanged.
    int prompts = 0;
    EXPECT_EQ(cache.read([&] { ++prompts; }), ReadResult::needsPermission());
    EXPECT_EQ(prompts, 1);
    EXPECT_FALSE(cache.cached());
    // A store can't reach the locked item either; the failure says so and the key stays.
    try {
        secret.store(kSecondKey);
        ADD_FAILURE() << "a store into a locked keyring succeeded";
    } catch (const KeychainSecret::StoreError& error) {
        EXPECT_EQ(error.message(), "The desktop keyring refused (2: the keyring stayed locked).");
    }
}

TEST_F(KeyringChild, NoBus) {
    const KeychainSecret& secret = pellamKeySecret();
    ASSERT_EQ(secret.storage(), KeychainSecret::Storage::file);
    EXPECT_EQ(KeychainSecret::storageText(secret.storage()),
              "The key is kept in a file only you can read, as no desktop keyring answered.");
    EXPECT_FALSE(secret.exists());
    EXPECT_EQ(secret.read(true), ReadResult::missing());

    secret.store(kFirstKey);
    EXPECT_EQ(mode(keyFile()), "600");
    EXPECT_EQ(mode(dataFolder()), "700");
    EXPECT_TRUE(secret.exists());
    EXPECT_EQ(secret.read(false), ReadResult::found(kFirstKey));
    EXPECT_EQ(filesHolding(kFirstKey), std::vector<std::string>{keyFile().string()});

    // A file the user opened up is made private again when the key is stored over it.
    fs::permissions(keyFile(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                   fs::perms::others_read);
    secret.store(kSecondKey);
    EXPECT_EQ(mode(keyFile()), "600");
    EXPECT_EQ(secret.read(false), ReadResult::found(kSecondKey));
    std::vector<std::string> entries;
    for (const auto& entry : fs::directory_iterator(dataFolder())) entries.push_back(entry.path().filename().string());
    EXPECT_EQ(entries, std::vector<std::string>{"pellam-key"}) << "a temporary copy of the key was left behind";

    secret.remove();
    EXPECT_FALSE(fs::exists(keyFile()));
    EXPECT_EQ(secret.read(false), ReadResult::missing());
    EXPECT_NO_THROW(secret.remove());
}

}  // namespace
