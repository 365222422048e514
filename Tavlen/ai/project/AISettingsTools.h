#pragma once
// get_settings and set_settings: the application-wide preferences an AI may read, and change when
// the user asks. A change of the permission mode or a raised daily credit limit needs the user's
// agreement through a one-time token, in either permission mode. API keys, client configurations
// and file contents are never part of an answer. Main thread only.
#include "Tavlen/ai/router/AIToolRouter.h"
#include "Tavlen/cloud/budget/PellamSpendStore.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen {

class AIAccessStore;
class AIConfirmations;
class AIReadGrants;
class AppThemeStore;
class CloudTasksActivity;
class PellamCloudAccount;
class PellamFollowUps;
class SettingsStore;
class UpscaleJobList;

// What the settings tools need of the application: its settings store, the theme store and the
// interface language, which lives with the shell.
struct AIAppSettings {
    SettingsStore* store = nullptr;
    // The application's one spend store: the pellam section reads and sets its daily limit.
    PellamSpendStore* spend = nullptr;
    // The application's one cloud account: the pellam section reads whether a key is stored and
    // the last good account answer. None: no key.
    PellamCloudAccount* account = nullptr;
    // Where a paid job the runner could not stop is followed; none: the runner follows none.
    PellamFollowUps* followUps = nullptr;
    // The application's one list of upscale jobs, where upscale_clip lists its jobs; none: no
    // upscale_clip cloud (the tool then answers as without a key).
    UpscaleJobList* upscaleJobs = nullptr;
    // The application's one cloud task list, which get_status reports; none: no tasks.
    CloudTasksActivity* cloudTasks = nullptr;
    AppThemeStore* theme = nullptr;
    std::function<std::string()> language = [] { return std::string("system"); };
    std::function<std::string()> effectiveLanguage = [] { return std::string("en"); };
    std::function<bool()> menusNeedRestart = [] { return false; };
    std::function<void(const std::string&)> setLanguage = [](const std::string&) {};
    // An interface text in each of the interface language choices (English alone without tables).
    std::function<std::vector<std::string>(std::string_view english)> textInEveryLanguage =
        [](std::string_view english) { return std::vector<std::string>{std::string(english)}; };
};

// The optimized media cache is read and changed through the one cache settings model
// (OptimizedMediaCacheSettings::shared()) that the Settings window shows.
class AISettingsTools {
public:
    static constexpr const char* dailyLimitKey = PellamSpendStore::dailyLimitKey;

    AISettingsTools(AIAppSettings app, AIAccessStore& access, AIReadGrants& grants, AIConfirmations& confirmations);
    void install(AIToolRouter& router);

    mcpkit::JSONValue settingsJSON(const std::string& section) const;
    // The answer from the values as they are now (the cache's size as last measured).
    AIToolResult getSettings(const AIToolArguments& arguments) const;
    // The tool's run: the sections before the cache are read at once; when the cache is asked
    // for it is measured next, and the cache and the account are read after that; `done` gets
    // the answer on the main thread. A refused argument throws at once.
    void getSettings(const AIToolArguments& arguments, std::function<void(AIToolResult)> done) const;
    // The answer from the values as they are after the change (the cache's size as last measured).
    AIToolResult setSettings(const AIToolArguments& arguments);
    // The tool's run: the change, then the cache is measured and `done` gets the full reading on
    // the main thread; a question for the user's agreement is handed over at once. A refused
    // argument throws at once.
    void setSettings(const AIToolArguments& arguments, std::function<void(AIToolResult)> done);
    // Nothing when the call may go ahead, else the question to answer with.
    std::optional<AIToolResult> settingsApproval(const AIToolArguments& arguments, const std::optional<std::string>& mode,
                                                 const std::optional<double>& dailyLimit);

    static mcpkit::JSONValue permissionModes();

    // The shortest text that reads back as the same number, always with a fraction ("1000.0").
    static std::string limitText(double value);

private:
    // Which of the sections in their order one reading builds: the ones before the cache, the
    // cache and those after it, or all.
    enum class Sections { beforeCache, fromCache, all };
    void addSections(mcpkit::JSONValue::Object& sections, const std::string& section, Sections which) const;
    static mcpkit::JSONValue answerJSON(mcpkit::JSONValue::Object sections);
    double dailyLimit() const;
    // Checks and applies a change; the question to answer with instead, or nothing once applied.
    std::optional<AIToolResult> applySettings(const AIToolArguments& arguments);
    static std::string section(const AIToolArguments& arguments);

    AIAppSettings app_;
    AIAccessStore& access_;
    AIReadGrants& grants_;
    AIConfirmations& confirmations_;
    // Answers waiting for a measurement are dropped once the tools are gone.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tavlen
