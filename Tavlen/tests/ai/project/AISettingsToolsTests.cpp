/*
 * Checks reading and changing the app's settings through AISettingsTools. Access mode, theme and
 * spending limit share one in-memory store, while the cache size goes to a QSettings file and a
 * cache folder inside a temporary directory. A change that needs the user's agreement returns a
 * confirm_token, and the same call has to come back with it before the stores change. Cache work
 * runs on a queue and reports through Qt events, so tests drain the queue or pump events before
 * they look. PellamSectionTest adds a cloud account made from a key and a stored answer.
 */
#include "Tavlen/tests/ai/AIBridgeTestSupport.h"

#include "Tavlen/ai/access/AIAccessStore.h"
#include "Tavlen/ai/cloud/PellamJobGate.h"
#include "Tavlen/ai/access/AIConfirmations.h"
#include "Tavlen/ai/access/AIReadGrants.h"
#include "Tavlen/ai/project/AISettingsTools.h"
#include "Tavlen/cloud/api/PellamFailure.h"
#include "Tavlen/tests/cloud/account/AccountTestSupport.h"
#include "Tavlen/voice/pack/KokoroVoicePack.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/editor/workspace/OptimizedMediaCacheSettings.h"
#include "model/timeline/SettingsStore.h"
#include "Tavlen/media/read/MediaRead.h"
#include "Tavlen/media/optimized/OptimizedMediaStore.h"
#include "platform/system/Uuid.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace tavlen {
namespace {

using mcpkit::JSONValue;
namespace fs = std::filesystem;
namespace Store = OptimizedMediaStore;

// A QSettings object cannot be copied; returning it this way works because C++17 builds it
// directly in the caller. Each call opens the settings anew, under the config folder that
// privateFolders() sets.
QSettings userSettings() { return QSettings(QSettings::IniFormat, QSettings::UserScope, "Tavlen", "Orvik"); }

// The user's settings and the cache folder of this process, away from the real ones.
const QTemporaryDir& privateFolders() {
    // One folder serves the whole process and is removed when the static is destroyed at exit.
    static const QTemporaryDir folder;
    // The lambda runs once, on the first call, so the environment and the cache root are
    // redirected together and before the caller goes on.
    static const bool ready = [] {
        ::setenv("XDG_CONFIG_HOME", folder.path().toLocal8Bit().constData(), 1);
        Store::setRootOverride(fs::path(folder.path().toStdString()) / "cache" / "Tavlen" / "OptimizedMedia");
        return true;
    }();
    (void)ready;
    return folder;
}

// Runs the main thread's events until `done` holds (a minute at most).
template <class F>
bool pumpUntil(F done) {
    // The steady clock is not moved by changes of the system time, so the limit really is a
    // minute.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    // The condition is tested before events are processed, so one that already holds returns at
    // once. False means the time ran out, and callers assert on the result.
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (std::chrono::steady_clock::now() > limit) return false;
    }
    return true;
}

// Everything queued on the cache's queue so far has run and handed its result back.
bool drainCacheQueue() {
    bool done = false;
    // An empty job is put behind the ones already queued; when its completion sets `done` on this
    // thread, the earlier ones have had their turn.
    runThen(MediaRead::proxy(), [] {}, [&done] { done = true; });
    return pumpUntil([&] { return done; });
}

// The leading :: selects GoogleTest's namespace, because inside tavlen a plain testing:: finds the
// project's own helpers, such as testing::eventLoop().
class AISettingsToolsTest : public ::testing::Test {
protected:
    // The private folders come first, so the settings and the cache touched below are the
    // temporary ones. Then the queue is drained of earlier work, and the stored capacity is
    // removed so that the test starts from the default.
    void SetUp() override {
        privateFolders();
        testing::eventLoop();
        ASSERT_TRUE(drainCacheQueue());
        userSettings().remove(Store::capacitySettingKey);
    }
    // Work still queued would otherwise report into the next test, since the cache model is shared
    // by the process.
    void TearDown() override { EXPECT_TRUE(drainCacheQueue()); }

    // Hands the tools pointers to the fixture's own members, so a test can look straight into the
    // stores after a call. The language is a plain string here, reached through two lambdas.
    AIAppSettings app() {
        AIAppSettings settings;
        settings.store = &store;
        settings.spend = &spend;
        settings.theme = &theme;
        settings.language = [this] { return language; };
        settings.setLanguage = [this](const std::string& raw) { language = raw; };
        return settings;
    }
    // Uses the overload that returns its result directly. The overload with a callback, used
    // further down, can measure the cache before it answers.
    JSONValue get(JSONValue arguments) { return tools.getSettings(AIToolArguments{std::move(arguments)}).payload; }
    JSONValue set(JSONValue arguments) { return tools.setSettings(AIToolArguments{std::move(arguments)}).payload; }
    // Gives the refusal's message, or "(applied)" when no error is thrown, which also covers a
    // call that came back with a question.
    std::string refusal(JSONValue arguments) {
        try {
            tools.setSettings(AIToolArguments{std::move(arguments)});
        } catch (const AIToolError& error) {
            return error.message();
        }
        return "(applied)";
    }
    // Names come in the object's own order, which is alphabetical in the expected lists.
    static std::vector<std::string> sectionNames(const JSONValue& answer) {
        std::vector<std::string> names;
        for (const auto& [name, value] : *answer["sections"]->objectValue()) names.push_back(name);
        return names;
    }

    // The order of these members matters: they are built from top to bottom, and spend, theme and
    // access take the store before them. `tools` stands last because app() hands out addresses of
    // members that must already exist.
    InMemorySettingsStore store;
    PellamSpendStore spend{store};
    AppThemeStore theme{AppThemePreference{&store}};
    std::string language = "system";
    AIAccessStore access{store};
    AIReadGrants grants{{"/home/u/Films"}, "/home/u"};
    AIConfirmations confirmations;
    AISettingsTools tools{app(), access, grants, confirmations};
};

TEST_F(AISettingsToolsTest, ReadsEverySectionOrOneAndNeverAKey) {
    const JSONValue all = get(JSONValue::object({}));
    EXPECT_EQ(sectionNames(all), (std::vector<std::string>{"ai", "cache", "editing", "general", "pellam"}));
    EXPECT_EQ(*all.stringMember("scope"), "app");
    // The section name is matched without regard to case, and "all" means the same as leaving it
    // out.
    EXPECT_EQ(sectionNames(get(JSONValue::object({{"section", "ALL"}}))).size(), 5u);
    const JSONValue ai = get(JSONValue::object({{"section", "AI"}}));
    EXPECT_EQ(sectionNames(ai), std::vector<std::string>{"ai"});
    const JSONValue& section = *(*ai["sections"])["ai"];
    EXPECT_EQ(*section.stringMember("ai_access_mode"), "ask_for_approval");
    EXPECT_EQ(*section["remembered_read_permissions"], JSONValue(JSONValue::Array{JSONValue("/home/u/Films")}));
    EXPECT_EQ(*(*(*section["permission_modes"]->arrayValue())[1]["names"]).stringMember("zh-Hans"), "全部权限");

    const JSONValue general = *(*get(JSONValue::object({{"section", "general"}}))["sections"])["general"];
    EXPECT_EQ(*general.stringMember("theme"), "forest");
    EXPECT_EQ(*general["writable_fields"], JSONValue(JSONValue::Array{JSONValue("language"), JSONValue("theme")}));
    const JSONValue cache = *(*get(JSONValue::object({{"section", "cache"}}))["sections"])["cache"];
    EXPECT_EQ(*cache["available_cache_gb"],
              JSONValue(JSONValue::Array{JSONValue(2), JSONValue(5), JSONValue(10), JSONValue(20), JSONValue(50)}));
    const JSONValue pellam = *(*get(JSONValue::object({{"section", "pellam"}}))["sections"])["pellam"];
    EXPECT_EQ(*pellam["spent_today"]->doubleValue(), 0.0);
    // The link is present but null, whereas the email below is absent altogether: without an
    // account there is no address to report.
    EXPECT_TRUE(pellam["recharge_url"]->isNull());
    EXPECT_FALSE(pellam["email"]);

    try {
        get(JSONValue::object({{"section", "voices"}}));
        // Reached when the call above throws nothing, so an unknown section that is accepted fails
        // the test.
        FAIL();
    } catch (const AIToolError& error) {
        EXPECT_EQ(error.message(), "section must be one of: all, general, ai, editing, cache, pellam.");
    }
}

// The clients' states are the ones the Connect AI settings read from each client's files.
TEST_F(AISettingsToolsTest, ClientsReadTheirStatesFromTheirOwnFiles) {
    // privateFolders() points XDG_CONFIG_HOME at its folder, so this is where the desktop client's
    // folder is looked for.
    const fs::path desktop = fs::path(privateFolders().path().toStdString()) / "Claude";
    // A folder left behind would make the first reading "not_connected".
    fs::remove_all(desktop);
    auto clients = [&] {
        const JSONValue ai = get(JSONValue::object({{"section", "ai"}}));
        std::vector<std::pair<std::string, std::string>> found;
        for (const JSONValue& client : *(*(*ai["sections"])["ai"])["clients"]->arrayValue())
            found.emplace_back(*client.stringMember("id"), *client.stringMember("status"));
        return found;
    };
    auto before = clients();
    ASSERT_EQ(before.size(), 3u);
    EXPECT_EQ(before[0], (std::pair<std::string, std::string>{"claudeDesktop", "not_installed"}));
    EXPECT_EQ(before[1].first, "claudeCode");
    EXPECT_EQ(before[2].first, "codex");
    // The states of the other two clients are left open, except that they must not be "unknown".
    for (const auto& [id, status] : before) EXPECT_NE(status, "unknown") << id;
    fs::create_directories(desktop);
    // An existing folder is enough to count as installed; with nothing set up in it the client is
    // not connected yet.
    EXPECT_EQ(clients()[0], (std::pair<std::string, std::string>{"claudeDesktop", "not_connected"}));
    fs::remove_all(desktop);
}

TEST_F(AISettingsToolsTest, RefusalsChangeNothing) {
    struct Case {
        JSONValue arguments;
        std::string text;
    };
    const std::string nothing =
        "Pass at least one setting to change, or clear_optimized_media_cache=true. Use get_settings to read settings.";
    // A false clear flag or a token alone is no change, so both get the same text as an empty
    // call. 2.5 fails as a fraction before the presets are looked at, while 3 is whole but no
    // preset.
    const std::vector<Case> cases{
        {JSONValue::object({}), nothing},
        {JSONValue::object({{"clear_optimized_media_cache", false}}), nothing},
        {JSONValue::object({{"confirm_token", "abc"}}), nothing},
        {JSONValue::object({{"optimized_media_cache_gb", 3}}), "optimized_media_cache_gb must match a Settings preset: 2, 5, 10, 20 or 50."},
        {JSONValue::object({{"optimized_media_cache_gb", 2.5}}), "optimized_media_cache_gb must be a whole number."},
        {JSONValue::object({{"daily_ai_credit_limit", 1000000.5}}), "daily_ai_credit_limit must be a whole number from 0 to 1000000."},
        {JSONValue::object({{"daily_ai_credit_limit", -1}}), "daily_ai_credit_limit must be a whole number from 0 to 1000000."},
        {JSONValue::object({{"daily_ai_credit_limit", 1000001}}), "daily_ai_credit_limit must be a whole number from 0 to 1000000."},
        {JSONValue::object({{"ai_access_mode", "full_access"}, {"theme", "dark"}}), "theme must be one of: forest, classic."},
        {JSONValue::object({{"language", true}}), "language must be a string."},
    };
    for (const Case& c : cases) EXPECT_EQ(refusal(c.arguments), c.text) << c.arguments.encodedString();
    // One case pairs full_access with a bad theme: the whole call is refused, so the valid half
    // must not have been applied.
    EXPECT_EQ(access.mode(), AIAccessMode::ask);
    EXPECT_FALSE(userSettings().contains(Store::capacitySettingKey));
}

TEST_F(AISettingsToolsTest, PlainChangesApplyAtOnce) {
    // Numbers may come as text and the theme in another case. None of these needs agreement: the
    // mode is the current one, and 250 is below the default limit of 1000.
    const JSONValue answer = set(JSONValue::object({{"theme", "Classic"},
                                                    {"optimized_media_cache_gb", "20"},
                                                    {"daily_ai_credit_limit", "250"},
                                                    {"ai_access_mode", "ask_for_approval"}}));
    EXPECT_EQ(*(*(*answer["sections"])["general"]).stringMember("theme"), "classic");
    EXPECT_EQ(theme.theme(), AppTheme::classic);
    EXPECT_EQ(store.stringValue(AppThemeStore::kKey), "classic");
    // A gigabyte is counted as 1,000,000,000 bytes, not as a power of two.
    EXPECT_EQ(OptimizedMediaCacheSettings::storedCapacityBytes(), 20'000'000'000);
    EXPECT_EQ(store.doubleValue(AISettingsTools::dailyLimitKey), 250.0);
    // The largest limit is accepted; above the stored 250 it is a raise that waits for the user.
    const JSONValue largest = set(JSONValue::object({{"daily_ai_credit_limit", 1000000}}));
    EXPECT_EQ(*largest.stringMember("status"), "needs_confirmation");
    // Written out in plain digits, not as 1e+06.
    EXPECT_NE(largest.stringMember("question")->find("daily hard budget: 250.0 -> 1000000.0 credits"), std::string::npos);
    // The question alone leaves the stored limit as it was.
    EXPECT_EQ(store.doubleValue(AISettingsTools::dailyLimitKey), 250.0);
}

TEST_F(AISettingsToolsTest, ModeChangesAndRaisesWaitForTheUsersAgreement) {
    // The language alone would need no agreement, but it shares a call with a mode change, so it
    // waits too.
    const JSONValue request = JSONValue::object({{"language", "es"}, {"ai_access_mode", "full_access"}});
    const JSONValue asked = set(request);
    EXPECT_EQ(*asked.stringMember("status"), "needs_confirmation");
    EXPECT_EQ(*asked.stringMember("question"),
              "Ask the user in their conversation language to approve these settings changes: permission mode: Ask for "
              "approval -> Full access. Use the localized permission names (Chinese: request approval / all "
              "permissions); only after explicit agreement repeat this exact call with confirm_token. No settings have "
              "changed.");
    EXPECT_TRUE(asked["permission_modes"]);
    EXPECT_EQ(language, "system");
    const std::string token = *asked.stringMember("confirm_token");
    // The same request gets the same token while its question is open, so repeating the call does
    // not invalidate what the user is being asked.
    EXPECT_EQ(*set(request).stringMember("confirm_token"), token);  // asking again before the answer

    // Another language with the token is another request.
    const JSONValue other = set(JSONValue::object({{"language", "en"}, {"ai_access_mode", "full_access"}, {"confirm_token", token}}));
    EXPECT_NE(other.stringMember("confirm_token_refused")->find("different request"), std::string::npos);
    EXPECT_EQ(access.mode(), AIAccessMode::ask);

    // The same arguments as the first request plus its token: now both settings are applied, in
    // the objects and in the store.
    const JSONValue applied = set(JSONValue::object({{"language", "es"}, {"ai_access_mode", "full_access"}, {"confirm_token", token}}));
    EXPECT_EQ(*(*(*applied["sections"])["ai"]).stringMember("ai_access_mode"), "full_access");
    EXPECT_EQ(access.mode(), AIAccessMode::full);
    EXPECT_EQ(store.stringValue(AIAccessStore::modeKey), "full_access");
    EXPECT_EQ(language, "es");

    // Full access still cannot raise its own budget; the limit the user set meanwhile is what the token is bound to.
    const JSONValue raise = set(JSONValue::object({{"daily_ai_credit_limit", 2000}}));
    EXPECT_NE(raise.stringMember("question")->find("daily hard budget: 1000.0 -> 2000.0 credits"), std::string::npos);
    // The limit moves between the question and the answer, so the token that was given for 1000 to
    // 2000 no longer fits.
    spend.setDailyLimit(1500);  // the user, in Settings
    const JSONValue again = set(JSONValue::object({{"daily_ai_credit_limit", 2000}, {"confirm_token", *raise.stringMember("confirm_token")}}));
    EXPECT_TRUE(again.stringMember("confirm_token_refused"));
    // A refused token does not end the exchange: the answer asks again, starting from the new
    // limit.
    EXPECT_NE(again.stringMember("question")->find("daily hard budget: 1500.0 -> 2000.0 credits"), std::string::npos);
    EXPECT_EQ(store.doubleValue(AISettingsTools::dailyLimitKey), 1500.0);

    // A used token is refused; a lower limit needs no agreement.
    const JSONValue reused = set(JSONValue::object({{"ai_access_mode", "ask_for_approval"}, {"confirm_token", token}}));
    // This call also differs from the one the token was given for, but the answer names the
    // earlier use.
    EXPECT_NE(reused.stringMember("confirm_token_refused")->find("already used"), std::string::npos);
    set(JSONValue::object({{"daily_ai_credit_limit", 500}}));
    EXPECT_EQ(store.doubleValue(AISettingsTools::dailyLimitKey), 500.0);
    // Limits are written with at least one decimal, the form the questions above use: 1000 becomes
    // "1000.0".
    EXPECT_EQ(AISettingsTools::limitText(1000), "1000.0");
    EXPECT_EQ(AISettingsTools::limitText(0.1), "0.1");
}

// The pellam section is the spend store's: it shows the store's limit and today's spending, a
// lower limit goes straight into the store (which tells its observers), and a raise reaches the
// store only with the user's token.
TEST_F(AISettingsToolsTest, TheDailyLimitIsTheSpendStores) {
    // Recorded at the current time, so it counts towards today's spending.
    spend.record(12.5, PellamSpendStore::Clock::now());
    spend.setDailyLimit(300);
    int changes = 0;
    // Connected after the limit was set to 300, so the count covers the changes made through the
    // tools and not that one.
    QObject::connect(&spend, &PellamSpendStore::dailyLimitChanged, [&](double) { ++changes; });
    // Reads afresh at each call and returns a copy, because the answer that the section sits in is
    // a temporary.
    const auto pellam = [&] { return *(*get(JSONValue::object({{"section", "pellam"}}))["sections"])["pellam"]; };
    EXPECT_EQ(*pellam()["daily_ai_credit_limit"]->doubleValue(), 300.0);
    EXPECT_EQ(*pellam()["spent_today"]->doubleValue(), 12.5);

    set(JSONValue::object({{"daily_ai_credit_limit", 200}}));
    EXPECT_EQ(spend.dailyLimit(), 200);
    EXPECT_EQ(changes, 1);

    const JSONValue asked = set(JSONValue::object({{"daily_ai_credit_limit", 900}}));
    EXPECT_EQ(*asked.stringMember("status"), "needs_confirmation");
    // No signal is expected for the question either: the count goes from 1 to 2 only when the
    // token comes back.
    EXPECT_EQ(spend.dailyLimit(), 200);
    set(JSONValue::object({{"daily_ai_credit_limit", 900}, {"confirm_token", *asked.stringMember("confirm_token")}}));
    EXPECT_EQ(spend.dailyLimit(), 900);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(*pellam()["daily_ai_credit_limit"]->doubleValue(), 900.0);
    // Another store over the same settings, as the next launch, reads what was set.
    EXPECT_EQ(PellamSpendStore(store).dailyLimit(), 900);
}

// The tools change the cache through the Settings window's own model: a capacity is stored as
// the integer that reads back as itself (not "5e+09", which reads as the 10 GB default), and a
// clear really empties the cache folder.
TEST_F(AISettingsToolsTest, TheCacheIsSetAndClearedThroughTheSettingsModel) {
    // The shared model is the same object the tools change, so its live value can be checked next
    // to the stored one.
    OptimizedMediaCacheSettings& cache = OptimizedMediaCacheSettings::shared();
    const JSONValue answer = set(JSONValue::object({{"optimized_media_cache_gb", 5}}));
    EXPECT_EQ(OptimizedMediaCacheSettings::storedCapacityBytes(), 5'000'000'000);
    // The raw text is compared, since the way the number is written decides whether it reads back
    // as itself.
    EXPECT_EQ(userSettings().value(Store::capacitySettingKey).toString().toStdString(), "5000000000");
    EXPECT_EQ(cache.capacityBytes(), 5'000'000'000);
    EXPECT_EQ(*(*(*answer["sections"])["cache"])["optimized_media_cache_gb"]->doubleValue(), 5.0);

    // A chunk in the cache; reading measures it first, so the size is there in the answer.
    const fs::path folder = Store::root() / "0123456789abcdef0123456789abcdef";
    fs::create_directories(folder);
    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // cache is measured.
    std::ofstream(folder / Store::chunkFileName(0)) << "chunk";
    std::optional<JSONValue> read;
    // With a callback the answer waits for the measurement, so events have to be pumped until it
    // arrives.
    tools.getSettings(AIToolArguments{JSONValue::object({{"section", "cache"}})},
                      [&](AIToolResult result) { read = result.payload; });
    ASSERT_TRUE(pumpUntil([&] { return read.has_value(); }));
    const JSONValue& measured = *(*(*read)["sections"])["cache"];
    EXPECT_TRUE(measured["used_bytes"]->isNumber()) << measured.encodedString();
    EXPECT_EQ(*measured["clearing"]->boolValue(), false);

    const JSONValue clearing = set(JSONValue::object({{"clear_optimized_media_cache", true}}));
    // Clearing has just begun when the call returns, so the answer reports it as still running.
    EXPECT_EQ(*(*(*clearing["sections"])["cache"])["clearing"]->boolValue(), true);
    ASSERT_TRUE(pumpUntil([&] { return !cache.isClearing(); }));
    EXPECT_FALSE(fs::exists(folder / Store::chunkFileName(0)));
    ASSERT_TRUE(cache.message());
    EXPECT_EQ(*cache.message(),
              "Cleared. The preview uses the original files and prepares optimized media again in the background.");
    // The size after the clear comes through the queue as well; without the drain the old size
    // could still be shown.
    ASSERT_TRUE(drainCacheQueue());
    EXPECT_EQ(cache.usedBytes(), 0);

    // A refused size touches nothing.
    for (std::int64_t gb : {std::int64_t{3}, std::int64_t{0}, std::int64_t{-5}}) {
        // Zero and negative sizes are not presets either and get the same text as 3.
        EXPECT_EQ(refusal(JSONValue::object({{"optimized_media_cache_gb", gb}})),
                  "optimized_media_cache_gb must match a Settings preset: 2, 5, 10, 20 or 50.")
            << gb;
    }
    EXPECT_EQ(OptimizedMediaCacheSettings::storedCapacityBytes(), 5'000'000'000);
}

}  // namespace
}  // namespace tavlen

namespace tavlen {
namespace {

// The editing section reads the shared voice pack's state as the disk holds it: a complete
// pack is "downloaded" without a progress, one whose file has another length or whose folder
// is gone is "not_downloaded".
TEST_F(AISettingsToolsTest, TheEditingSectionReportsTheVoicePackAsTheDiskHoldsIt) {
    QTemporaryDir voices;
    const fs::path model = fs::path(voices.path().toStdString()) / "Voices" / "Kokoro-82M-CoreML";
    fs::create_directories(model / "voices");
    // The text is 17 bytes long, the size that the manifest below gives for it.
    std::ofstream(model / "voices" / "af_heart.json", std::ios::binary) << "{\"embedding\": []}";
    // The manifest's digest is 64 times the letter a, not the digest of the file, and the pack
    // still counts as downloaded: this state goes by presence and length.
    std::ofstream(model / "manifest.json", std::ios::binary)
        << R"({"name": "Kokoro-82M-CoreML", "version": 1, "files": [{"path": "voices/af_heart.json", "size": 17, "sha256": ")"
        << std::string(64, 'a') << "\"}]}";
    const char* old = std::getenv("TAVLEN_VOICES_DIR");
    // The value is copied because the pointer from getenv may no longer be valid after setenv.
    const std::optional<std::string> kept = old ? std::optional<std::string>(old) : std::nullopt;
    ::setenv("TAVLEN_VOICES_DIR", model.c_str(), 1);
    // Copies the member out, since the answer it belongs to is gone when the lambda returns.
    auto localVoices = [this] {
        return JSONValue(*(*(*get(JSONValue::object({{"section", "editing"}}))["sections"])["editing"])["local_voices"]);
    };

    // The pack keeps its state between calls, so it is refreshed after each change on disk before
    // the section is read.
    KokoroVoicePack::shared().refreshState();
    EXPECT_EQ(localVoices(), JSONValue::object({{"status", "downloaded"}}));
    // One byte shorter than the manifest's 17 is enough to make the pack incomplete.
    fs::resize_file(model / "voices" / "af_heart.json", 16);
    KokoroVoicePack::shared().refreshState();
    EXPECT_EQ(localVoices(), JSONValue::object({{"status", "not_downloaded"}}));
    fs::remove_all(model);
    KokoroVoicePack::shared().refreshState();
    EXPECT_EQ(localVoices(), JSONValue::object({{"status", "not_downloaded"}}));
    const JSONValue editing = *(*get(JSONValue::object({{"section", "editing"}}))["sections"])["editing"];
    EXPECT_EQ(*editing.stringMember("voice_actions"),
              "Use add_voiceover download_voices=true to install local voices and get_job to follow progress. Settings > "
              "Editing & Voices also has download, stop and remove controls.");

    // The variable is put back and the shared pack refreshed, or later tests would see a removed
    // folder. The checks above are EXPECTs, which do not return early, so a failed one still lets
    // the test get here.
    if (kept) ::setenv("TAVLEN_VOICES_DIR", kept->c_str(), 1);
    else ::unsetenv("TAVLEN_VOICES_DIR");
    KokoroVoicePack::shared().refreshState();
}

}  // namespace
}  // namespace tavlen


namespace tavlen {
namespace {

// A fixed text that the tests can search for in an encoded answer, to show that the key does not
// appear there.
const std::string kSettingsKey = "pk_settings_key_0123456789";

// The pellam section over a real cloud account: a key store in memory and a stored answer put
// where the account reads it at creation, as the last launch left them.
class PellamSectionTest : public AISettingsToolsTest {
protected:
    // The base goes first, for the private folders and the drained queue. The rig gets a folder
    // that already exists, with a random name so that tests do not meet in it.
    void SetUp() override {
        AISettingsToolsTest::SetUp();
        folder_ = fs::temp_directory_path() / ("orvik-settings-account-" + platform::Uuid::random().toString());
        fs::create_directories(folder_);
        rig_ = std::make_unique<accounttest::AccountRig>(folder_);
    }
    void TearDown() override {
        // Taken down in reverse: the rig goes before the folder it was given, and the base last.
        rig_.reset();
        fs::remove_all(folder_);
        AISettingsToolsTest::TearDown();
    }
    // Builds the answer that an earlier launch would have stored. The balance is fixed at 12.5, so
    // the tests vary just the address and the link.
    static PellamStoredAnswer answer(std::optional<std::string> email, std::optional<std::string> recharge) {
        PellamStoredAnswer stored;
        stored.me.account.id = "acct_settings";
        stored.me.account.email = std::move(email);
        stored.me.credits.balance = 12.5;
        stored.me.orvik.rechargeUrl = std::move(recharge);
        stored.me.serverTime = std::chrono::sys_days{std::chrono::year{2026} / 3 / 1};
        stored.receivedAt = stored.me.serverTime;
        return stored;
    }
    // The section as the tools read it with the account that a key and an answer give.
    JSONValue section(bool key, const std::optional<PellamStoredAnswer>& stored) {
        // The key and the answer must be in place before make(), because the account reads them
        // when it is created.
        if (key) rig_->keys->put(kSettingsKey);
        if (stored) rig_->defaults.setString(std::string(PellamStoredAnswer::kDefaultsKey), stored->encodedData());
        // The request function throws, so what the section shows can come only from the key and
        // the stored answer.
        PellamCloudAccount& account = rig_->make([](const std::string&, std::stop_token) -> PellamMe {
            throw PellamFailure::network("not asked in these cases");
        });
        // A second tools object is needed because the fixture's own was built without an account;
        // access, grants and confirmations are shared with it.
        AIAppSettings settings = app();
        settings.account = &account;
        AISettingsTools withAccount{settings, access, grants, confirmations};
        return *(*withAccount.getSettings(AIToolArguments{JSONValue::object({{"section", "pellam"}})}).payload["sections"])["pellam"];
    }
    static std::vector<std::string> names(const JSONValue& object) {
        std::vector<std::string> out;
        for (const auto& [name, value] : *object.objectValue()) out.push_back(name);
        return out;
    }

    fs::path folder_;
    std::unique_ptr<accounttest::AccountRig> rig_;
};

// Members that the section has with or without an account, in the alphabetical order in which
// names() returns them.
const std::vector<std::string> kFixedMembers{"account_actions",  "api_key_configured", "daily_ai_credit_limit",
                                             "daily_budget_is_hard_limit", "recharge_url", "spent_today",
                                             "writable_fields"};

std::vector<std::string> withAnswerMembers() {
    std::vector<std::string> all = kFixedMembers;
    // The two extra names are appended and then sorted in, since the comparison with names()
    // depends on order.
    all.insert(all.end(), {"credit_balance_at_last_check", "email"});
    std::sort(all.begin(), all.end());
    return all;
}

TEST_F(PellamSectionTest, WithoutAnAccountOrAKeyTheSectionHasOnlyItsFixedMembers) {
    // Read through the fixture's own tools, whose settings carry no account. The reading further
    // down has an account without a key, and both must look the same.
    const JSONValue withoutAccount = *(*get(JSONValue::object({{"section", "pellam"}}))["sections"])["pellam"];
    EXPECT_EQ(names(withoutAccount), kFixedMembers);
    EXPECT_EQ(withoutAccount["api_key_configured"]->boolValue(), false);

    const JSONValue noKey = section(false, std::nullopt);
    EXPECT_EQ(names(noKey), kFixedMembers);
    EXPECT_EQ(noKey["api_key_configured"]->boolValue(), false);
    EXPECT_TRUE(noKey["recharge_url"]->isNull());
    EXPECT_EQ(*noKey.stringMember("account_actions"),
              "Manage the API key and check the account in Settings > Pellam. Keys are never returned or accepted by "
              "these tools.");
}

TEST_F(PellamSectionTest, AKeyWithoutAnAnswerIsConfiguredButTellsNoAccount) {
    // The key alone flips api_key_configured; the address and the balance come from an answer, so
    // their members stay away.
    const JSONValue keyOnly = section(true, std::nullopt);
    EXPECT_EQ(keyOnly["api_key_configured"]->boolValue(), true);
    EXPECT_EQ(names(keyOnly), kFixedMembers);
    EXPECT_TRUE(keyOnly["recharge_url"]->isNull());
    // The key itself is never part of the answer.
    EXPECT_EQ(keyOnly.encodedString().find(kSettingsKey), std::string::npos);
}

// An expected JSONValue() stands for a member that is present and null, not for a missing one.
struct AnswerCase {
    const char* name;
    std::optional<std::string> email;
    std::optional<std::string> recharge;
    JSONValue expectedEmail;
    JSONValue expectedRecharge;
};

// TEST_P needs a fixture that is both a test and a parameter source, so the account fixture is
// joined with the parameter interface.
class PellamSectionAnswer : public PellamSectionTest, public ::testing::WithParamInterface<AnswerCase> {};

// The recharge link goes through the one rule for the service's links; the address is the
// answer's, null when it has none.
TEST_P(PellamSectionAnswer, AddsTheAnswersAddressAndBalance) {
    const AnswerCase& c = GetParam();
    const JSONValue pellam = section(true, answer(c.email, c.recharge));
    // The member names are the same for all cases: a missing address or a refused link shows as
    // null, and its member stays.
    EXPECT_EQ(names(pellam), withAnswerMembers());
    EXPECT_EQ(pellam["api_key_configured"]->boolValue(), true);
    EXPECT_EQ(*pellam["email"], c.expectedEmail);
    EXPECT_EQ(*pellam["recharge_url"], c.expectedRecharge);
    EXPECT_EQ(pellam["credit_balance_at_last_check"]->doubleValue(), 12.5);
    EXPECT_EQ(pellam.encodedString().find(kSettingsKey), std::string::npos);
}

// An https link passes, plain http passes for the loopback address but not for another host, and
// another scheme gives null. The case names become part of the test names, so they are kept to
// letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, PellamSectionAnswer,
    ::testing::Values(
        AnswerCase{"HttpsLink", "me@example.com", "https://pellam.example/recharge", JSONValue("me@example.com"),
                   JSONValue("https://pellam.example/recharge")},
        AnswerCase{"LoopbackHttpLink", "me@example.com", "http://127.0.0.1:8443/recharge", JSONValue("me@example.com"),
                   JSONValue("http://127.0.0.1:8443/recharge")},
        AnswerCase{"PlainHttpElsewhereIsRefused", "me@example.com", "http://pellam.example/recharge",
                   JSONValue("me@example.com"), JSONValue()},
        AnswerCase{"OtherSchemeIsRefused", std::nullopt, "javascript:alert(1)", JSONValue(), JSONValue()},
        AnswerCase{"NoLinkNoAddress", std::nullopt, std::nullopt, JSONValue(), JSONValue()}),
    [](const auto& info) { return std::string(info.param.name); });

// The section reads the account at each call: once the key is removed, the answer's members go
// with it.
TEST_F(PellamSectionTest, TheSectionFollowsTheAccountAsItChanges) {
    rig_->keys->put(kSettingsKey);
    rig_->defaults.setString(std::string(PellamStoredAnswer::kDefaultsKey),
                             answer("me@example.com", std::nullopt).encodedData());
    PellamCloudAccount& account = rig_->make([](const std::string&, std::stop_token) -> PellamMe {
        throw PellamFailure::network("not asked");
    });
    AIAppSettings settings = app();
    settings.account = &account;
    // One tools object serves both readings, so the difference between them comes from the
    // account.
    AISettingsTools withAccount{settings, access, grants, confirmations};
    auto read = [&] {
        return *(*withAccount.getSettings(AIToolArguments{JSONValue::object({{"section", "pellam"}})}).payload["sections"])["pellam"];
    };
    EXPECT_EQ(names(read()), withAnswerMembers());
    // The stored answer is not touched here by hand; removing the key is enough to take the
    // address and the balance out of the section.
    account.removeKey();
    const JSONValue removed = read();
    EXPECT_EQ(removed["api_key_configured"]->boolValue(), false);
    EXPECT_EQ(names(removed), kFixedMembers);
}

// The Settings field, set_settings and the job gate hold one spend store: a raise the AI asks for
// leaves the gate on the old limit until the user's token comes back; the user's own change in
// Settings moves both at once.
TEST_F(AISettingsToolsTest, ARaiseWaitsForTheTokenInTheStoreTheJobGateReads) {
    spend.setDailyLimit(100);  // the user, in Settings
    // 150 is above the limit of 100, so the gate asks instead of reserving.
    EXPECT_TRUE(PellamJobGate::decide(spend, 150).needsConfirmation()) << "over the limit";

    const JSONValue asked = set(JSONValue::object({{"daily_ai_credit_limit", 400}}));
    ASSERT_EQ(*asked.stringMember("status"), "needs_confirmation");
    EXPECT_EQ(spend.dailyLimit(), 100);
    // The open question must not loosen the gate: the same job is still measured against 100.
    const PellamJobGate::Decision stillBlocked = PellamJobGate::decide(spend, 150);
    ASSERT_TRUE(stillBlocked.needsConfirmation());
    EXPECT_EQ(*stillBlocked.needsConfirmation()->payload.stringMember("status"), "blocked");
    EXPECT_EQ(stillBlocked.needsConfirmation()->payload["daily_limit_credits"]->doubleValue(), 100.0);

    set(JSONValue::object({{"daily_ai_credit_limit", 400}, {"confirm_token", *asked.stringMember("confirm_token")}}));
    EXPECT_EQ(spend.dailyLimit(), 400);
    const PellamJobGate::Decision reserved = PellamJobGate::decide(spend, 150);
    ASSERT_TRUE(reserved.reserved());
    // A positive decision books the credits at once. Exactly 150 shows that the two refused
    // decisions before it booked nothing.
    EXPECT_EQ(spend.spent(PellamSpendStore::Clock::now()), 150);

    // The user lowers it in Settings: the AI's next read and the gate both see it, and going back
    // up to what the user had before is a raise that asks again.
    spend.setDailyLimit(120);
    EXPECT_EQ(*(*(*get(JSONValue::object({{"section", "pellam"}}))["sections"])["pellam"])["daily_ai_credit_limit"]->doubleValue(), 120.0);
    // 150 is already spent against a limit of 120, so even a single credit needs confirmation.
    EXPECT_TRUE(PellamJobGate::decide(spend, 1).needsConfirmation());
    // The earlier agreement to 400 does not carry over: a raise is judged against the current
    // limit of 120.
    EXPECT_EQ(*set(JSONValue::object({{"daily_ai_credit_limit", 400}})).stringMember("status"), "needs_confirmation");
    EXPECT_EQ(spend.dailyLimit(), 120);
}

}  // namespace
}  // namespace tavlen

namespace tavlen {
namespace {

// The reading that answers a change tells the cache's size measured after the change, not a
// size from before it.
TEST_F(AISettingsToolsTest, AChangeAnswersWithAFreshlyMeasuredCache) {
    OptimizedMediaCacheSettings& cache = OptimizedMediaCacheSettings::shared();
    ASSERT_TRUE(drainCacheQueue());
    // Measured after the drain, so that queued cache work cannot change the size between this and
    // the answer.
    const std::optional<std::int64_t> onDisk = OptimizedMediaCacheSettings::measure();
    ASSERT_TRUE(onDisk);
    // The wrong size makes the two sources distinguishable: an answer built from the held value
    // would be 12345 bytes too large.
    cache.takeMeasurement(*onDisk + 12345);  // a size the cache no longer has

    std::optional<JSONValue> answer;
    tools.setSettings(AIToolArguments{JSONValue::object({{"theme", "classic"}})},
                      [&](AIToolResult result) { answer = result.payload; });
    ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }));
    const JSONValue& section = *(*(*answer)["sections"])["cache"];
    ASSERT_TRUE(section["used_bytes"]->isNumber()) << section.encodedString();
    EXPECT_EQ(*section["used_bytes"]->doubleValue(), static_cast<double>(*onDisk));
    EXPECT_EQ(*(*(*(*answer)["sections"])["general"])["theme"]->stringValue(), "classic");

    // A question for the user's agreement is handed over at once, with nothing changed.
    std::optional<JSONValue> question;
    tools.setSettings(AIToolArguments{JSONValue::object({{"ai_access_mode", "full_access"}})},
                      [&](AIToolResult result) { question = result.payload; });
    // No events are pumped before this check, so the callback must have run inside the call.
    ASSERT_TRUE(question);
    EXPECT_EQ(*(*question)["status"]->stringValue(), "needs_confirmation");
}

TEST_F(AISettingsToolsTest, OnlyAReadingWithTheCacheMeasuresIt) {
    OptimizedMediaCacheSettings& cache = OptimizedMediaCacheSettings::shared();
    // "CACHE" shows that the choice to measure disregards case just as the choice of section does.
    const struct {
        const char* section;
        bool measures;
    } rows[] = {{"general", false}, {"ai", false}, {"editing", false}, {"pellam", false},
                {"cache", true},    {"all", true},  {"CACHE", true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.section);
        ASSERT_TRUE(drainCacheQueue());
        const std::optional<std::int64_t> onDisk = OptimizedMediaCacheSettings::measure();
        ASSERT_TRUE(onDisk);
        const std::int64_t stale = *onDisk + 12345;  // a size the cache no longer has
        // The wrong size is planted anew for each row, because a row that measures replaces it
        // with the real one.
        cache.takeMeasurement(stale);

        std::optional<JSONValue> answer;
        tools.getSettings(AIToolArguments{JSONValue::object({{"section", row.section}})},
                          [&](AIToolResult result) { answer = result.payload; });
        ASSERT_TRUE(pumpUntil([&] { return answer.has_value(); }));
        // A second drain after the answer gives a measurement started by mistake time to land, so
        // it would show in the check below.
        ASSERT_TRUE(drainCacheQueue());
        EXPECT_EQ(cache.usedBytes(), row.measures ? *onDisk : stale);
        // Sections without the cache skip this; where the cache is included, the answer itself
        // must carry the fresh size, not just the model.
        if (const JSONValue* section = (*(*answer)["sections"])["cache"]) {
            EXPECT_EQ(*(*section)["used_bytes"]->doubleValue(), static_cast<double>(*onDisk));
        }
    }
}

}  // namespace
}  // namespace tavlen
