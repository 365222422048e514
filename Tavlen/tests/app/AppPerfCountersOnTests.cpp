// What the launch counts in an instrumented run. These cases run only in the application
// tests' entry with TAVLEN_BENCH_OUT set (see the CMake entry); the plain run leaves them out.
#include "Tavlen/app/interface/AppLanguage.h"
#include "Tavlen/app/interface/AppThemeModifier.h"
#include "Tavlen/app/launch/AppDelegate.h"
#include "Tavlen/app/settings/SettingsWindowView.h"
#include "Tavlen/app/windows/MainWindowView.h"
#include "Tavlen/editor/workspace/MainWindowState.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/tests/app/HeldProxyQueue.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "model/tests/project/ProjectTestSupport.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <memory>
#include <vector>

using namespace tavlen;
using namespace tavlen::testing;

namespace {

// The members are built in the order they stand here, before SetUp runs, so the folder exists when
// its path goes into the environment. They are destroyed in reverse, so the variables let go of
// the folder before it is removed.
class PerfCountersOn : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes the test framework leave out the test body, so no case
        // goes on to compare counters that stand still.
        ASSERT_TRUE(PerfCounters::isEnabled()) << "counters count only with TAVLEN_BENCH_OUT or TAVLEN_SMOKE_SCRIPT";
        ensureApplication();
    }
    TempFolder config;
    ScopedEnv settings{"XDG_CONFIG_HOME", config.path().string()};
    // The launch's cloud account writes the helper's marker into the application's data.
    ScopedEnv data{"XDG_DATA_HOME", (config.path() / "data").string()};
    ScopedEnv stall{"TAVLEN_STALL_LOG", "0"};
};

}  // namespace

// The prune is caught between being queued and being run: the launch queues it while the queue is
// held, the count is read, and the release lets it run.
TEST_F(PerfCountersOn, TheLaunchPruneIsAReadInFlightUntilItHasRun) {
    OpenProjects registry;
    auto run = std::make_shared<PruneRun>();
    std::future<int> days = run->days.get_future();
    // The counters belong to the whole process, so the later checks are relative to this number:
    // with 2 reads under way the queued prune makes 3, and its end brings back 2.
    const int before = PerfCounters::shared().readsInFlight();
    // Held before the launch; otherwise the prune could finish before the check for one more read.
    HeldProxyQueue held;
    AppDelegate delegate(registry);
    LaunchServices launch;
    // The closure shares ownership of the run, so the promise is still there if the prune runs
    // late. A promise takes one value, so a second prune would throw here.
    launch.pruneOptimizedMedia = [run](std::chrono::system_clock::time_point, int unusedDays) {
        run->days.set_value(unusedDays);
    };
    delegate.setLaunchServices(launch);
    delegate.didFinishLaunching();
    EXPECT_EQ(PerfCounters::shared().readsInFlight(), before + 1) << "queued";
    held.release();
    // This is fatal on purpose: get() on a future that is not ready would block the test without a
    // limit.
    ASSERT_EQ(days.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(days.get(), 30);
    // The promise is set inside the prune, before the prune has returned, so the future can be
    // ready while the read still counts. The check therefore waits for the number to fall.
    EXPECT_TRUE(waitUntil([&] { return PerfCounters::shared().readsInFlight() == before; })) << "ran";
    delegate.willTerminate();
}

// Each step is judged by how far it moves the two counts. The steps build on one another, so their
// order is part of the test.
TEST_F(PerfCountersOn, TheThemePickerAndTheThemeOfAWindowCountEachTimeTheyAreMadeAgain) {
    auto bodies = [](const char* type) { return PerfCounters::shared().views(PerfCounters::Kind::body, type); };
    AppThemeStore& store = AppThemeStore::shared();
    const AppTheme first = store.theme();
    // Chosen to differ from whatever the store holds now, so that setting it is a real change:
    // classic when the store has forest, forest otherwise.
    const AppTheme other = first == AppTheme::forest ? AppTheme::classic : AppTheme::forest;
    struct Step {
        const char* what;
        std::function<void()> act;
        int pickers;
        int windows;
    };
    auto window = std::make_unique<QWidget>();
    std::unique_ptr<AppThemePicker> picker;
    // The picker does not exist in the first row, hence 0 and 1. Once both exist, a change of
    // theme counts 1 and 1, and an equal theme counts nothing. The last row also puts the shared
    // store back as it was found.
    const std::vector<Step> steps = {
        {"a window takes the theme", [&] { followAppTheme(window.get()); }, 0, 1},
        {"the picker is made", [&] { picker = std::make_unique<AppThemePicker>(); }, 1, 0},
        {"another theme is chosen", [&] { store.setTheme(other); }, 1, 1},
        {"the same theme again", [&] { store.setTheme(other); }, 0, 0},
        {"the first theme back", [&] { store.setTheme(first); }, 1, 1},
    };
    for (const Step& step : steps) {
        // Read anew before each step, so what earlier steps or tests counted drops out of the
        // difference.
        const int pickers = bodies("AppThemePicker"), windows = bodies("AppThemeModifier");
        step.act();
        EXPECT_EQ(bodies("AppThemePicker") - pickers, step.pickers) << step.what;
        EXPECT_EQ(bodies("AppThemeModifier") - windows, step.windows) << step.what;
    }
}

// Each step names the types it makes again, and all five types are checked after it, so an
// unexpected rebuild fails as surely as a missing one.
TEST_F(PerfCountersOn, TheMainWindowSettingsAndTheLanguageCountEachTimeTheyAreMadeAgain) {
    auto bodies = [](const char* type) { return PerfCounters::shared().views(PerfCounters::Kind::body, type); };
    const char* const types[] = {"MainWindowView", "SettingsWindowView", "GeneralSettingsSection", "AppLanguagePicker",
                                 "AppLanguageModifier"};
    AppLanguageStore& languages = AppLanguageStore::shared();
    const AppLanguage first = languages.language();
    const AppLanguage other = first == AppLanguage::spanish ? AppLanguage::english : AppLanguage::spanish;
    std::unique_ptr<MainWindowView> main;
    std::unique_ptr<SettingsWindowView> settings;
    struct Step {
        const char* what;
        std::function<void()> act;
        std::vector<const char*> counted;  // the types made again; the others are not
    };
    // The windows made in the first two rows stay alive for the rest. The category row needs the
    // settings pointer, and the language rows expect both windows to follow the change.
    const std::vector<Step> steps = {
        {"the main window is made", [&] { main = std::make_unique<MainWindowView>(); }, {"MainWindowView", "AppLanguageModifier"}},
        {"Settings is made", [&] { settings = std::make_unique<SettingsWindowView>(); },
         {"SettingsWindowView", "GeneralSettingsSection", "AppLanguagePicker", "AppLanguageModifier"}},
        {"another category", [&] { settings->select(SettingsCategory::cache); }, {"SettingsWindowView"}},
        {"another tool", [&] { MainWindowState::shared().setSection(ToolSection::batchConvert); }, {"MainWindowView"}},
        {"back to the editor", [&] { MainWindowState::shared().setSection(ToolSection::videoEdit); }, {"MainWindowView"}},
        {"another language", [&] { languages.setLanguage(other); },
         {"MainWindowView", "SettingsWindowView", "GeneralSettingsSection", "AppLanguagePicker", "AppLanguageModifier"}},
        {"the same language again", [&] { languages.setLanguage(other); }, {}},
        {"the first language back", [&] { languages.setLanguage(first); },
         {"MainWindowView", "SettingsWindowView", "GeneralSettingsSection", "AppLanguagePicker", "AppLanguageModifier"}},
    };
    for (const Step& step : steps) {
        std::map<std::string, int> before;
        for (const char* type : types) before[type] = bodies(type);
        step.act();
        for (const char* type : types) {
            // Compared as text, since comparing two const char pointers would compare addresses.
            const bool counted = std::find_if(step.counted.begin(), step.counted.end(),
                                              [&](const char* c) { return std::string_view(c) == type; }) != step.counted.end();
            // A listed type may be made more than once in a step, so any rise will do; an unlisted
            // one must not move at all.
            if (counted) EXPECT_GT(bodies(type), before[type]) << step.what << ": " << type;
            else EXPECT_EQ(bodies(type), before[type]) << step.what << ": " << type;
        }
    }
}
