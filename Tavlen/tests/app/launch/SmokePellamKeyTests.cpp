// A smoke run's cloud key: taken only by a smoke build and only with an https API base on this
// machine, and never left in the environment that child processes inherit.
#include "Tavlen/app/launch/SmokePellamKey.h"
#include "platform/system/ChildProcess.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tavlen;
using namespace tavlen::testing;

namespace {

const std::string kKey = "pk_smoke_run_0123456789";

struct KeyCase {
    const char* name;
    bool smokeBuild;
    std::optional<std::string> key;
    std::optional<std::string> base;
    bool taken;
};

class SmokeKeyAccepted : public ::testing::TestWithParam<KeyCase> {};

TEST_P(SmokeKeyAccepted, OnlyASmokeBuildWithALoopbackBase) {
    const KeyCase& c = GetParam();
    std::map<std::string, std::string> environment;
    if (c.key) environment.emplace(SmokePellamKey::kVariable, *c.key);
    if (c.base) environment.emplace("TAVLEN_PELLAM_API_BASE", *c.base);
    const std::optional<std::string> taken = SmokePellamKey::accepted(environment, c.smokeBuild);
    EXPECT_EQ(taken.has_value(), c.taken);
    if (taken) {
        EXPECT_EQ(*taken, *c.key);
    }
}

const std::string kLoopback = "https://127.0.0.1:8443/api/orvik/v1";

INSTANTIATE_TEST_SUITE_P(
    Cases, SmokeKeyAccepted,
    ::testing::Values(KeyCase{"SmokeBuildLoopbackHttps", true, kKey, kLoopback, true},
                      KeyCase{"SmokeBuildLocalhost", true, kKey, "https://LOCALHOST:9/api/orvik/v1", true},
                      KeyCase{"SmokeBuildIPv6Loopback", true, kKey, "https://[::1]:9/api/orvik/v1", true},
                      KeyCase{"OrdinaryBuildIgnoresIt", false, kKey, kLoopback, false},
                      KeyCase{"PlainHttpLoopbackBase", true, kKey, "http://127.0.0.1:8443/api/orvik/v1", true},
                      KeyCase{"BaseElsewhere", true, kKey, "https://pellam.example/api/orvik/v1", false},
                      KeyCase{"LoopbackNameInAnotherHost", true, kKey, "https://127.0.0.1.example/api", false},
                      KeyCase{"NoBaseMeansTheRealService", true, kKey, std::nullopt, false},
                      KeyCase{"BaseThatIsNoURL", true, kKey, "not a url", false},
                      KeyCase{"NoKey", true, std::nullopt, kLoopback, false},
                      KeyCase{"EmptyKeyIsSavedAndRefusedAsNoKey", true, "", kLoopback, true},
                      KeyCase{"OversizedKey", true, std::string(5000, 'k'), kLoopback, false}),
    [](const auto& info) { return std::string(info.param.name); });

// What a child started through Qt (as the file manager and xdg-open are) and one started by the
// application's own runner see of the variable.
std::string qtChildEnvironment() {
    QProcess env;
    env.start("/usr/bin/env", {});
    if (!env.waitForFinished(30000)) return "(env did not end)";
    return env.readAllStandardOutput().toStdString();
}

std::string runnerChildEnvironment(const TempFolder& folder) {
    const std::filesystem::path out = folder.path() / "env.txt";
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    pid_t pid = -1;
    const int rc = platform::spawnChild("/usr/bin/env", {}, std::nullopt, fd, fd, pid);
    ::close(fd);
    if (rc != 0) return "(env did not start)";
    int status = 0;
    ::waitpid(pid, &status, 0);
    return readFile(out);
}

// The launch takes the variable out of the environment before anything can start a child; the
// value stays with the process only in a smoke build, for the account, and only once.
TEST(SmokeKeyWithheld, NoChildInheritsItAndOnlyASmokeBuildKeepsIt) {
    ensureApplication();
    TempFolder folder;
    ScopedEnv base{"TAVLEN_PELLAM_API_BASE", kLoopback};
    ::setenv(SmokePellamKey::kVariable, kKey.c_str(), 1);
    SmokePellamKey::withholdFromChildren();
    EXPECT_EQ(std::getenv(SmokePellamKey::kVariable), nullptr);
    for (const std::string& seen : {qtChildEnvironment(), runnerChildEnvironment(folder)}) {
        EXPECT_NE(seen.find("TAVLEN_PELLAM_API_BASE="), std::string::npos) << "the child ran with our environment";
        EXPECT_EQ(seen.find(SmokePellamKey::kVariable), std::string::npos);
        EXPECT_EQ(seen.find(kKey), std::string::npos);
    }
    const std::optional<std::string> taken = SmokePellamKey::take();
    EXPECT_EQ(taken.has_value(), SmokePellamKey::isSmokeBuild());
    if (taken) {
        EXPECT_EQ(*taken, kKey);
    }
    EXPECT_EQ(SmokePellamKey::take(), std::nullopt) << "given out once";
}

// A smoke build whose base is moved elsewhere after the start still refuses the key it holds.
TEST(SmokeKeyWithheld, TheBaseIsJudgedWhenTheKeyIsTaken) {
    ScopedEnv base{"TAVLEN_PELLAM_API_BASE", "https://pellam.example/api/orvik/v1"};
    ::setenv(SmokePellamKey::kVariable, kKey.c_str(), 1);
    SmokePellamKey::withholdFromChildren();
    EXPECT_EQ(std::getenv(SmokePellamKey::kVariable), nullptr);
    EXPECT_EQ(SmokePellamKey::take(), std::nullopt);
}

}  // namespace
