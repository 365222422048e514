// The launch's cloud account: made over the application's settings, started with the helper's
// marker and the launch check, checked again on activation and by the hourly timer, handed a
// smoke run's key, and stopped at quit with its running check waited for. The account is the
// real one, on a key store in memory, a clock the test sets and a GET "me" of the test's own.
#include "Tavlen/app/launch/AppDelegate.h"
#include "Tavlen/app/settings/QtSettingsStore.h"
#include "Tavlen/cloud/account/PellamCloudAccount.h"
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/cloud/jobs/PellamFollowUps.h"
#include "Tavlen/cloud/jobs/PellamJobRun.h"
#include "Tavlen/cloud/upscale/UpscaleJobList.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/editor/workspace/UpscaleActivity.h"
#include "Tavlen/tests/app/AppTestSupport.h"
#include "Tavlen/tests/cloud/account/AccountTestSupport.h"

#include <QGuiApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace tavlen;
using namespace tavlen::testing;

namespace {

const std::string kKey = "pk_launch_key_0123456789";
const std::string kSmokeKey = "pk_smoke_key_9876543210";

using mcpkit::MCPProvider;
using mcpkit::MCPProviderSet;

class CloudAccountLaunch : public ::testing::Test {
protected:
    void SetUp() override {
        isolateSettings();
        // What an earlier case left of the account in the run's settings.
        QtSettingsStore().setString(std::string(PellamStoredAnswer::kDefaultsKey), "");
    }
    void TearDown() override {
        if (delegate) delegate->willTerminate();
        delegate.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // An answer that arrived `age` seconds before the account's clock starts the case, kept
    // where the account reads it at creation.
    void storeAnswerAged(int age) {
        PellamStoredAnswer stored;
        stored.me.account.id = "acct_launch";
        stored.me.credits.balance = 40;
        stored.me.serverTime = rig.clock.start;
        stored.receivedAt = rig.clock.start - std::chrono::seconds(age);
        QtSettingsStore().setString(std::string(PellamStoredAnswer::kDefaultsKey), stored.encodedData());
    }

    // GET "me" as the service would answer it, or, with `holdFetches`, a request that hangs
    // until its stop token fires.
    PellamCloudAccount::Fetch fetch() {
        return [this](const std::string& key, std::stop_token stop) {
            {
                std::lock_guard lock(mutex_);
                keys_.push_back(key);
            }
            ++fetches;
            if (holdFetches) {
                std::unique_lock lock(mutex_);
                std::condition_variable_any().wait(lock, stop, [] { return false; });
                stopped = true;
                throw PellamCancelled();
            }
            PellamMe me;
            me.account.id = "acct_launch";
            me.credits.balance = 41;
            me.serverTime = rig.clock.start;
            return me;
        };
    }
    std::vector<std::string> keysAsked() {
        std::lock_guard lock(mutex_);
        return keys_;
    }

    void launch(std::optional<std::string> smokeKey = std::nullopt) {
        delegate = std::make_unique<AppDelegate>(registry);
        LaunchServices services;
        services.makeCloudAccount = [this](SettingsStore& settings) {
            madeOver = &settings;
            PellamCloudAccount::Options options;
            options.defaults = &settings;
            options.keyCache = &rig.cache;
            options.catalogCache = &rig.catalogCache;
            options.clock = rig.clock.clock();
            options.fetch = fetch();
            options.markerPath = rig.markerPath;
            return std::make_unique<PellamCloudAccount>(std::move(options));
        };
        services.smokePellamKey = [smokeKey] { return smokeKey; };
        services.startCloudAccount = [this] {
            // The account has started when the hook runs: the marker is up to date.
            hookSawMarker = std::filesystem::exists(rig.markerPath);
            ++hookRuns;
        };
        delegate->setLaunchServices(services);
        delegate->didFinishLaunching();
    }
    PellamCloudAccount& account() { return *delegate->cloudAccount(); }
    // The running check or key save has handed its result back.
    bool settled() {
        return waitUntil([&] { return !account().checking(); });
    }
    static void becomeActive(Qt::ApplicationState state = Qt::ApplicationActive) {
        emit static_cast<QGuiApplication*>(QCoreApplication::instance())->applicationStateChanged(state);
    }
    QTimer* refreshTimer() { return delegate->findChild<QTimer*>("cloudAccountRefresh"); }

    TempFolder folder;
    ScopedEnv stall{"TAVLEN_STALL_LOG", "0"};
    // The bridge's socket and the application's data in the case's own folder.
    ScopedEnv runtime{"XDG_RUNTIME_DIR", folder.path().string()};
    ScopedEnv data{"XDG_DATA_HOME", (folder.path() / "data").string()};
    accounttest::AccountRig rig{folder.path()};
    std::atomic<int> fetches = 0;
    std::atomic<bool> holdFetches = false;
    std::atomic<bool> stopped = false;
    SettingsStore* madeOver = nullptr;
    int hookRuns = 0;
    bool hookSawMarker = false;
    OpenProjects registry;
    std::unique_ptr<AppDelegate> delegate;

private:
    std::mutex mutex_;
    std::vector<std::string> keys_;
};

struct LaunchCase {
    const char* name;
    bool key;
    std::optional<int> answerAge;  // none: no stored answer
    bool checks;
};

class CloudAccountLaunchCheck : public CloudAccountLaunch, public ::testing::WithParamInterface<LaunchCase> {};

// The launch writes the marker from the key store as it is now and checks the key when the
// last answer is missing or half an hour old; the shell's hook runs after the start.
TEST_P(CloudAccountLaunchCheck, MarkerAndFirstCheck) {
    const LaunchCase& c = GetParam();
    if (c.key) rig.keys->put(kKey);
    if (c.answerAge) storeAnswerAged(*c.answerAge);
    launch();
    ASSERT_NE(delegate->cloudAccount(), nullptr);
    EXPECT_NE(madeOver, nullptr) << "over the application's settings";
    EXPECT_EQ(hookRuns, 1);
    EXPECT_TRUE(hookSawMarker);
    EXPECT_EQ(rig.marker(), c.key ? MCPProviderSet{MCPProvider::pellam} : MCPProviderSet{});
    EXPECT_EQ(account().checking(), c.checks);
    ASSERT_TRUE(settled());
    EXPECT_EQ(fetches, c.checks ? 1 : 0);
    if (c.checks) {
        ASSERT_TRUE(account().stored());
        EXPECT_EQ(account().stored()->me.credits.balance, 41);
        EXPECT_EQ(keysAsked(), std::vector<std::string>{kKey});
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CloudAccountLaunchCheck,
                         ::testing::Values(LaunchCase{"NoKeyNothingChecked", false, std::nullopt, false},
                                           LaunchCase{"NoKeyAnOldAnswerStaysUnchecked", false, 90000, false},
                                           LaunchCase{"KeyWithoutAnswer", true, std::nullopt, true},
                                           LaunchCase{"KeyAnswerJustUnderHalfAnHour", true, 1799, false},
                                           LaunchCase{"KeyAnswerHalfAnHourOld", true, 1800, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A key that went while the application was away: the marker loses the cloud provider at the
// next launch, also when an earlier run left it listed.
TEST_F(CloudAccountLaunch, TheMarkerIsBroughtUpToDateAtEveryLaunch) {
    ASSERT_TRUE(mcpkit::MCPProviderMarker::write({MCPProvider::pellam}, rig.markerPath));
    launch();
    EXPECT_EQ(rig.marker(), MCPProviderSet{});
}

enum class Trigger { activation, inactive, timer };

struct TriggerCase {
    const char* name;
    Trigger trigger;
    int age;  // of the stored answer when the trigger comes
    bool checks;
};

class CloudAccountRefresh : public CloudAccountLaunch, public ::testing::WithParamInterface<TriggerCase> {};

// Each activation checks once the answer is half an hour old; the hourly timer once it is six
// hours old; the application going to the background checks nothing.
TEST_P(CloudAccountRefresh, ChecksOnlyFromTheTriggersAge) {
    const TriggerCase& c = GetParam();
    rig.keys->put(kKey);
    storeAnswerAged(0);
    launch();
    ASSERT_FALSE(account().checking()) << "a fresh answer needs no launch check";
    QTimer* timer = refreshTimer();
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 3600 * 1000);

    rig.clock.set(rig.clock.at(c.age));
    switch (c.trigger) {
    case Trigger::activation: becomeActive(); break;
    case Trigger::inactive: becomeActive(Qt::ApplicationInactive); break;
    case Trigger::timer: ASSERT_TRUE(QMetaObject::invokeMethod(timer, "timeout")); break;
    }
    EXPECT_EQ(account().checking(), c.checks);
    ASSERT_TRUE(settled());
    EXPECT_EQ(fetches, c.checks ? 1 : 0);
    if (c.checks) {
        EXPECT_EQ(account().stored()->receivedAt, rig.clock.at(c.age));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CloudAccountRefresh,
                         ::testing::Values(TriggerCase{"ActivationAt1799", Trigger::activation, 1799, false},
                                           TriggerCase{"ActivationAt1800", Trigger::activation, 1800, true},
                                           TriggerCase{"BackgroundNeverChecks", Trigger::inactive, 90000, false},
                                           TriggerCase{"TimerAt21599", Trigger::timer, 21599, false},
                                           TriggerCase{"TimerAt21600", Trigger::timer, 21600, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A smoke run's key is saved as a typed one, in place of the launch check: a check running at
// that moment would have made the save do nothing.
TEST_F(CloudAccountLaunch, ASmokeRunsKeyIsSavedAsATypedKey) {
    rig.keys->put(kKey);  // an older key, whose missing answer would start the launch check
    launch(kSmokeKey);
    ASSERT_TRUE(settled());
    EXPECT_EQ(rig.keys->secret(), kSmokeKey);
    EXPECT_EQ(keysAsked(), std::vector<std::string>{kSmokeKey});
    EXPECT_TRUE(account().hasKey());
    ASSERT_TRUE(account().stored());
    EXPECT_EQ(rig.marker(), MCPProviderSet{MCPProvider::pellam});
    EXPECT_GE(rig.catalogCache.invalidation(), 1) << "a saved key empties the model catalogue";
}

// Quitting stops the check that hangs on the network and waits for it; afterwards neither the
// timer nor an activation nor the user starts another.
TEST_F(CloudAccountLaunch, QuittingStopsTheRunningCheckAndEveryTrigger) {
    rig.keys->put(kKey);
    holdFetches = true;
    launch();
    ASSERT_TRUE(account().checking());
    ASSERT_TRUE(waitUntil([&] { return fetches == 1; }));
    delegate->willTerminate();
    EXPECT_TRUE(stopped) << "the request saw its stop";
    EXPECT_FALSE(account().checking());
    EXPECT_FALSE(refreshTimer()->isActive());
    rig.clock.set(rig.clock.at(100000));
    becomeActive();
    account().check(true);
    QCoreApplication::processEvents();
    EXPECT_EQ(fetches, 1);
    EXPECT_TRUE(account().hasKey()) << "a stopped check changes nothing";
    EXPECT_FALSE(account().problem());
    delegate.reset();
}

}  // namespace

namespace {

// A job that could not be stopped is followed until quit: quitting ends the follow-up's pause
// at once and waits for it, and nothing is followed afterwards.
TEST_F(CloudAccountLaunch, QuittingEndsTheFollowUpsOfJobsThatCouldNotBeStopped) {
    launch();
    PellamJobRun run;
    run.key = kKey;  // never sent: the follow-up is stopped during its first pause
    delegate->cloudFollowUps().start(run, "job_unstoppable");
    EXPECT_EQ(delegate->cloudFollowUps().active(), 1u);
    delegate->willTerminate();
    EXPECT_EQ(delegate->cloudFollowUps().active(), 0u);
    delegate->cloudFollowUps().start(run, "job_after_quit");
    EXPECT_EQ(delegate->cloudFollowUps().active(), 0u);
    EXPECT_EQ(fetches, 0);
    delegate.reset();
}

// The launch makes the one upscale job list and hands it to the editor's upscale activity; the
// delegate takes it back when it goes, so projects torn down later reach no list that is gone.
TEST_F(CloudAccountLaunch, TheUpscaleJobListLivesFromTheLaunchUntilTheDelegateGoes) {
    UpscaleActivity& activity = UpscaleActivity::shared();
    launch();
    auto* list = dynamic_cast<UpscaleJobList*>(activity.jobs());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(&list->activity(), &activity);
    EXPECT_TRUE(list->jobs().empty());
    registry.primary().startNewDocumentGeneration();  // a new document drops its jobs: none here
    delegate.reset();
    EXPECT_EQ(activity.jobs(), nullptr);
    registry.primary().startNewDocumentGeneration();
}

}  // namespace
