/*
 * Reads and changes the application's settings on behalf of AI clients. A read gathers named
 * sections into one JSON object, in two passes around an asynchronous measurement of the preview
 * cache, so the cache and account figures are taken after it. A change first has its arguments
 * checked, then needs a confirmation token if it alters the permission mode or raises the daily
 * limit, and is written after that, so a refused call changes nothing. A successful change answers
 * with a full reading. The values live in the stores passed in and in shared objects, and
 * callbacks that arrive late check that this object still exists.
 */
#include "Tavlen/ai/project/AISettingsTools.h"
#include "platform/text/LinuxWords.h"

#include "Tavlen/ai/access/AIAccessStore.h"
#include "Tavlen/ai/clients/AIClientSetup.h"
#include "Tavlen/ai/access/AIConfirmations.h"
#include "Tavlen/ai/access/AIReadGrants.h"
#include "Tavlen/ai/router/AIToolUtilities.h"
#include "Tavlen/cloud/account/PellamCloudAccount.h"
#include "Tavlen/cloud/account/PellamLinks.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/editor/workspace/OptimizedMediaCacheSettings.h"
#include "model/project/Localized.h"
#include "Tavlen/voice/pack/KokoroVoiceStatus.h"

#include <algorithm>
#include <cmath>

namespace tavlen {

using mcpkit::JSONValue;
using mcpkit::MCPToolName;

namespace {

// Decimal gigabytes: a capacity of 5 GB is 5,000,000,000 bytes. Reading divides by this and
// setting multiplies by it, so both sides must use the same constant.
constexpr std::int64_t kBytesPerGB = 1'000'000'000;

// Text for the AI client, sent with the "ai" section. settingsApproval enforces the token part in
// both directions: going back from full_access to ask_for_approval needs a token as well.
const char* const kApprovalRule =
    "Changing permission mode through MCP always requires explicit user agreement and confirm_token, even in "
    "full_access. Use permission names in the conversation language. Both modes start with low-cost drafts; "
    "full_access proceeds with notifications. Daily budgets are hard limits.";
// The "ai" section has one writable field, so this text sends the client to the settings window
// for the rest.
const char* const kClientActions =
    "Connect or disconnect clients and revoke remembered read permissions in Settings > Connect AI. File approvals "
    "follow ai_access_mode; Full access does not silently remember new read grants when returning to approval mode.";
const char* const kVoiceActions =
    "Use add_voiceover download_voices=true to install local voices and get_job to follow progress. Settings > "
    "Editing & Voices also has download, stop and remove controls.";
const char* const kCacheNote =
    "Usage counts indexed preview media. Clearing or lowering the cap never deletes source files; previews "
    "regenerate as needed.";
const char* const kAccountActions =
    "Manage the API key and check the account in Settings > Pellam. Keys are never returned or accepted by these tools.";
// Sent with every answer, whichever section was asked for. It is plain text, not derived from the
// toolbar, so a change to the window's layout has to be made here too.
const char* const kWorkbench =
    "Library, Record Screen and Subtitles are icon buttons at the left; project menu in the middle; AI activity, "
    "Export, Settings and More at the right. More contains Compress Video, Burn In Subtitles, Batch Convert and AI "
    "Projects. AI status details can be closed without hiding a running round.";

JSONValue strings(std::initializer_list<const char*> items) {
    JSONValue::Array out;
    for (const char* item : items) out.emplace_back(item);
    return JSONValue(std::move(out));
}

JSONValue idName(const std::string& id, const std::string& name) { return JSONValue::object({{"id", id}, {"name", name}}); }

// English labels for the approval question; permissionModes supplies the localized names. Anything
// other than "full_access" is labelled as asking for approval.
std::string modeLabel(const std::string& raw) { return raw == "full_access" ? "Full access" : "Ask for approval"; }

}  // namespace

// The theme, spend and account pointers in app may be null and are tested before each use; the
// language calls are made without such a test, so they must work from the start.
AISettingsTools::AISettingsTools(AIAppSettings app, AIAccessStore& access, AIReadGrants& grants,
                                 AIConfirmations& confirmations)
    : app_(std::move(app)), access_(access), grants_(grants), confirmations_(confirmations) {}

// Both bodies capture this object, so it must live for as long as the router can call them.
void AISettingsTools::install(AIToolRouter& router) {
    router.setBody(MCPToolName::getSettings,
                   [this](const AIToolRouter::Call& call, const AICallContext&, AIToolRouter::Done done) {
                       // Passing a callback selects the overload that measures the cache before
                       // answering. The one-argument overload answers at once with whatever size
                       // is already known.
                       getSettings(call.arguments, [done](AIToolResult result) { done(std::move(result)); });
                   });
    router.setBody(MCPToolName::setSettings,
                   [this](const AIToolRouter::Call& call, const AICallContext&, AIToolRouter::Done done) {
                       setSettings(call.arguments, [done](AIToolResult result) { done(std::move(result)); });
                   });
}

// The ids must equal the names that applySettings accepts for ai_access_mode. Chinese appears
// under both "zh" and "zh-Hans", so a lookup by either tag finds it. The approval question carries
// the same list as the "ai" section.
JSONValue AISettingsTools::permissionModes() {
    return JSONValue(JSONValue::Array{
        JSONValue::object({{"id", "ask_for_approval"},
                           {"names", JSONValue::object({{"en", "Ask for approval"},
                                                        {"zh", "请求批准"},
                                                        {"zh-Hans", "请求批准"},
                                                        {"es", "Solicitar aprobación"}})}}),
        JSONValue::object({{"id", "full_access"},
                           {"names", JSONValue::object({{"en", "Full access"},
                                                        {"zh", "全部权限"},
                                                        {"zh-Hans", "全部权限"},
                                                        {"es", "Acceso completo"}})}})});
}

std::string AISettingsTools::limitText(double value) { return decimalWithFraction(value); }

// Without a spend store the default limit stands in, both in the reading and as the value
// settingsApproval compares a new limit with.
double AISettingsTools::dailyLimit() const {
    return app_.spend ? app_.spend->dailyLimit() : PellamSpendStore::defaultDailyLimit;
}

// Fills both halves in one pass and starts no measurement, so used_bytes is the size known at this
// moment.
JSONValue AISettingsTools::settingsJSON(const std::string& section) const {
    JSONValue::Object sections;
    addSections(sections, section, Sections::all);
    return answerJSON(std::move(sections));
}

// Adds the sections that match both the requested name and the half given by `which`. Calling it
// with beforeCache and then fromCache on the same object gives the same set of sections as one
// call with all.
void AISettingsTools::addSections(JSONValue::Object& sections, const std::string& section, Sections which) const {
    const std::string_view late[] = {"cache", "pellam"};
    // For "all" with beforeCache this accepts general, ai and editing; with fromCache it accepts
    // cache and pellam. For "general" with fromCache it accepts nothing. A new section that should
    // be read after the measurement has to be listed in `late`.
    auto wanted = [&](std::string_view name) {
        const bool isLate = std::find(std::begin(late), std::end(late), name) != std::end(late);
        if ((which == Sections::beforeCache && isLate) || (which == Sections::fromCache && !isLate)) return false;
        return section == "all" || section == name;
    };
    if (wanted("general")) {
        JSONValue::Array languages;
        for (const auto& [id, name] : std::initializer_list<std::pair<const char*, const char*>>{
                 {"system", "System"}, {"en", "English"}, {"zh-Hans", "简体中文"}, {"es", "Español"}})
            languages.push_back(idName(id, name));
        // Without a theme store the reading reports forest, the same value as default_theme.
        const AppTheme theme = app_.theme ? app_.theme->theme() : AppTheme::forest;
        sections["general"] = JSONValue::object({
            {"language", app_.language()},
            {"effective_language", app_.effectiveLanguage()},
            {"available_languages", JSONValue(std::move(languages))},
            {"menus_need_restart", app_.menusNeedRestart()},
            {"theme", theme == AppTheme::classic ? "classic" : "forest"},
            {"default_theme", "forest"},
            {"available_themes",
             JSONValue(JSONValue::Array{idName("forest", localized(AppThemes::title(AppTheme::forest))),
                                        idName("classic", localized(AppThemes::title(AppTheme::classic)))})},
            {"writable_fields", strings({"language", "theme"})},
        });
    }
    if (wanted("ai")) {
        // Each client's state as the Connect AI settings read it from the client's own files.
        AIClientSetup& setup = AIClientSetup::shared();
        setup.refreshStatuses();
        JSONValue::Array clients;
        for (const AIClientSetup::Client client : AIClientSetup::allClients) {
            // A client with no status entry is reported as "unknown" instead of being left out, so
            // the list covers every entry of allClients.
            const auto found = setup.statuses().find(client);
            const std::string status = found == setup.statuses().end()
                                           ? std::string("unknown")
                                           : std::string(AIClientSetup::statusWord(found->second));
            clients.push_back(JSONValue::object({{"id", std::string(AIClientSetup::rawValue(client))},
                                                 {"name", std::string(AIClientSetup::displayName(client))},
                                                 {"status", status}}));
        }
        JSONValue::Array remembered;
        for (const std::string& path : grants_.paths()) remembered.emplace_back(path);
        sections["ai"] = JSONValue::object({
            {"ai_access_mode", std::string(rawValue(access_.mode()))},
            {"permission_modes", permissionModes()},
            {"writable_fields", strings({"ai_access_mode"})},
            {"approval_rule", kApprovalRule},
            {"clients", JSONValue(std::move(clients))},
            {"remembered_read_permissions", JSONValue(std::move(remembered))},
            {"actions", kClientActions},
        });
    }
    if (wanted("editing")) {
        const KokoroVoicePack::State& voices = KokoroVoicePack::shared().state();
        JSONValue::Members local{{"status", std::string(KokoroVoiceStatus::settingsWord(voices))}};
        // When there is no progress the member is absent, not null.
        if (const std::optional<double> progress = KokoroVoiceStatus::settingsProgress(voices))
            local.emplace_back("progress", *progress);
        sections["editing"] = JSONValue::object({{"local_voices", JSONValue::object(std::move(local))},
                                                 {"styles", platform::text::finderWords(
                                                                "Use recipes to list or read editing styles; save_recipe "
                                                                "saves a user style. Settings > Editing & Voices shows "
                                                                "user styles in Finder and can move them to the Trash.")},
                                                 {"voice_actions", kVoiceActions}});
    }
    if (wanted("cache")) {
        const OptimizedMediaCacheSettings& cache = OptimizedMediaCacheSettings::shared();
        // Offered in gigabytes, the unit set_settings takes: a preset of 10,000,000,000 bytes is
        // listed as 10. Both tools read the same capacityPresets, so a listed value can be passed
        // back as it is.
        JSONValue::Array presets;
        for (std::int64_t bytes : OptimizedMediaCacheSettings::capacityPresets())
            presets.emplace_back(static_cast<double>(bytes) / static_cast<double>(kBytesPerGB));
        // An unknown size becomes null, which a client can tell apart from an empty cache of 0
        // bytes.
        const std::optional<std::int64_t> used = cache.usedBytes();
        sections["cache"] = JSONValue::object({
            {"optimized_media_cache_gb", static_cast<double>(cache.capacityBytes()) / static_cast<double>(kBytesPerGB)},
            {"available_cache_gb", JSONValue(std::move(presets))},
            {"used_bytes", used ? JSONValue(*used) : JSONValue()},
            {"clearing", cache.isClearing()},
            {"writable_fields", strings({"optimized_media_cache_gb", "clear_optimized_media_cache"})},
            {"note", kCacheNote},
        });
    }
    if (wanted("pellam")) {
        const PellamCloudAccount* account = app_.account;
        // Gives the reference below an empty answer to bind to when there is no account. It is
        // declared first, so it outlives that reference.
        const std::optional<PellamStoredAnswer> none;
        const std::optional<PellamStoredAnswer>& stored = account ? account->stored() : none;
        // Stays null unless there is a stored answer and rechargeURL yields a link from it.
        JSONValue recharge;
        if (stored)
            if (const std::optional<std::string> link = rechargeURL(stored->me.orvik.rechargeUrl)) recharge = JSONValue(*link);
        JSONValue::Object pellam{
            {"api_key_configured", account && account->hasKey()},
            {"daily_ai_credit_limit", dailyLimit()},
            {"daily_budget_is_hard_limit", true},
            {"recharge_url", std::move(recharge)},
            {"spent_today", app_.spend ? app_.spend->spent(PellamSpendStore::Clock::now()) : 0.0},
            {"writable_fields", strings({"daily_ai_credit_limit"})},
            {"account_actions", kAccountActions},
        };
        // Only with an answer: an account never checked has no address and no balance to tell.
        if (stored) {
            // After a check, a missing address is reported as null; before any check the member is
            // absent altogether.
            const std::optional<std::string>& email = stored->me.account.email;
            pellam["email"] = email ? JSONValue(*email) : JSONValue();
            pellam["credit_balance_at_last_check"] = stored->me.credits.balance;
        }
        sections["pellam"] = JSONValue(std::move(pellam));
    }
}

// Wraps the sections in the envelope shared by get_settings and a successful set_settings.
JSONValue AISettingsTools::answerJSON(JSONValue::Object sections) {
    return JSONValue::object({{"scope", "app"},
                              {"sections", JSONValue(std::move(sections))},
                              {"settings_window", platform::text::keyGlyphs("Toolbar gear, File > Settings\u2026 and Command-comma open "
                                                                             "the same window and stores.")},
                              {"workbench", kWorkbench}});
}

// A call without a section reads them all. The names must match those tested in addSections: one
// accepted here but not tested there would give an answer with no sections.
std::string AISettingsTools::section(const AIToolArguments& arguments) {
    return arguments.choice("section", {"all", "general", "ai", "editing", "cache", "pellam"}).value_or("all");
}

AIToolResult AISettingsTools::getSettings(const AIToolArguments& arguments) const {
    return AIToolResult::ok(settingsJSON(section(arguments)));
}

// The section argument is read and the first half filled before the measurement starts; the partly
// filled object then travels inside the callback until the second half is added.
void AISettingsTools::getSettings(const AIToolArguments& arguments, std::function<void(AIToolResult)> done) const {
    const std::string wanted = section(arguments);
    JSONValue::Object sections;
    addSections(sections, wanted, Sections::beforeCache);
    // Only a reading that includes the cache measures it; what follows the cache is read after.
    if (wanted != "all" && wanted != "cache") {
        // No measurement is needed here, so the answer is given before this function returns. For
        // "pellam" this call does the work; for "general" it adds nothing.
        addSections(sections, wanted, Sections::fromCache);
        return done(AIToolResult::ok(answerJSON(std::move(sections))));
    }
    // The callback also captures this object, which may be destroyed before the measurement ends.
    // The weak pointer lets it notice that without keeping anything alive.
    std::weak_ptr<bool> alive = alive_;
    OptimizedMediaCacheSettings::shared().measureUsedBytes(
        [this, alive, wanted, sections = std::move(sections), done = std::move(done)]() mutable {
            // This must come before any use of members. If the object is gone, the callback ends
            // without answering.
            if (!alive.lock()) return;
            addSections(sections, wanted, Sections::fromCache);
            done(AIToolResult::ok(answerJSON(std::move(sections))));
        });
}

// Returns nothing when the change may go ahead, otherwise the answer to send in its place. With a
// current limit of 20, asking for 50 needs a token, while 10 or 20 does not. Naming the mode
// already in force does not need one either.
std::optional<AIToolResult> AISettingsTools::settingsApproval(const AIToolArguments& arguments,
                                                              const std::optional<std::string>& mode,
                                                              const std::optional<double>& limit) {
    const std::optional<std::string> token = arguments.string("confirm_token");
    const std::string currentMode(rawValue(access_.mode()));
    const double currentLimit = dailyLimit();
    const bool modeChanges = mode && *mode != currentMode;
    const bool limitRises = limit && *limit > currentLimit;
    if (!modeChanges && !limitRises) return std::nullopt;

    JSONValue::Object changes;
    // The token is removed because it is the one argument that differs between the first call and
    // its repeat; left in, the two action strings could not match.
    if (const JSONValue::Object* given = arguments.raw.objectValue()) {
        changes = *given;
        changes.erase("confirm_token");
    }
    // The string ties the token to the starting values as well as to the whole call. If the limit
    // goes from 20 to 30 after the question, or the repeat adds a theme, the string differs from
    // the one the token was issued for.
    const std::string action = "ai-settings:" + JSONValue::object({{"from_mode", currentMode},
                                                                   {"from_limit", currentLimit},
                                                                   {"changes", JSONValue(std::move(changes))}})
                                                    .encodedString();
    const AIConfirmations::Outcome outcome = confirmations_.verify(token, action);
    if (outcome == AIConfirmations::Outcome::accepted) return std::nullopt;

    std::string descriptions;
    if (modeChanges) descriptions = "permission mode: " + modeLabel(currentMode) + " -> " + modeLabel(*mode);
    // When both the mode and the limit need approval, one question covers them, with the two parts
    // joined by a semicolon.
    if (limitRises)
        descriptions += (descriptions.empty() ? "" : "; ") + std::string("daily hard budget: ") + limitText(currentLimit) +
                        " -> " + limitText(*limit) + " credits";
    const std::string question = "Ask the user in their conversation language to approve these settings changes: " +
                                 descriptions +
                                 ". Use the localized permission names (Chinese: request approval / all permissions); "
                                 "only after explicit agreement repeat this exact call with confirm_token. No settings "
                                 "have changed.";
    // The outcome is passed on only if the call carried a token, so a first request is not treated
    // as a failed confirmation.
    AIToolResult answer = confirmations_.token(action, question, token ? std::optional(outcome) : std::nullopt);
    // The payload is copied, extended and put back, since objectValue gives read-only access here.
    // A payload that is not an object goes out unchanged.
    if (const JSONValue::Object* payload = answer.payload.objectValue()) {
        JSONValue::Object copy = *payload;
        copy["permission_modes"] = permissionModes();
        answer.payload = JSONValue(std::move(copy));
    }
    return answer;
}

// Answers at once, either with the approval question or with all settings after the change,
// without measuring the cache again.
AIToolResult AISettingsTools::setSettings(const AIToolArguments& arguments) {
    if (std::optional<AIToolResult> question = applySettings(arguments)) return *question;
    return AIToolResult::ok(settingsJSON("all"));
}

void AISettingsTools::setSettings(const AIToolArguments& arguments, std::function<void(AIToolResult)> done) {
    // A question is answered straight away: nothing was changed, so there is nothing to measure.
    if (std::optional<AIToolResult> question = applySettings(arguments)) return done(std::move(*question));
    // The reading that answers tells the cache's size as it is after the change, as get_settings does.
    std::weak_ptr<bool> alive = alive_;
    OptimizedMediaCacheSettings::shared().measureUsedBytes([this, alive, done = std::move(done)] {
        if (alive.lock()) done(AIToolResult::ok(settingsJSON("all")));
    });
}

// Returns nothing once the changes are applied, or the approval question if they are held back.
// Bad arguments throw. All checks come before the first write, so a call with one bad value does
// not leave the others half applied.
std::optional<AIToolResult> AISettingsTools::applySettings(const AIToolArguments& arguments) {
    const auto language = arguments.choice("language", {"system", "en", "zh-Hans", "es"});
    const auto theme = arguments.choice("theme", {"forest", "classic"});
    const auto cacheGB = arguments.integer("optimized_media_cache_gb");
    // Whole gigabytes that are one of the offered capacities; the product is checked, not the
    // argument, so a number too large to multiply is refused too.
    std::optional<std::int64_t> cacheBytes;
    if (cacheGB) {
        const auto& presets = OptimizedMediaCacheSettings::capacityPresets();
        // This test runs before the multiplication, which a huge argument would overflow. It
        // relies on the last preset being the largest. With 50 last, 1,000,000,000,000 stops here,
        // 7 passes but is not found among the presets, and 5 becomes 5,000,000,000 bytes.
        const bool fits = *cacheGB > 0 && *cacheGB <= presets.back() / kBytesPerGB;
        if (fits && std::find(presets.begin(), presets.end(), *cacheGB * kBytesPerGB) != presets.end())
            cacheBytes = *cacheGB * kBytesPerGB;
        else
            throw AIToolError("optimized_media_cache_gb must match a Settings preset: 2, 5, 10, 20 or 50.");
    }
    const auto limit = arguments.number("daily_ai_credit_limit");
    // 0 is accepted as a limit; 12.5, -1 and 1000001 are refused, as are infinities and NaN.
    if (limit && (!std::isfinite(*limit) || std::floor(*limit) != *limit || *limit < 0 || *limit > 1000000))
        throw AIToolError("daily_ai_credit_limit must be a whole number from 0 to 1000000.");
    const auto mode = arguments.choice("ai_access_mode", {"ask_for_approval", "full_access"});
    const auto clear = arguments.boolean("clear_optimized_media_cache");
    // A clear flag of false counts as no request, so a call that passes nothing else ends here.
    if (!language && !theme && !cacheGB && !limit && !mode && clear != true)
        throw AIToolError(
            "Pass at least one setting to change, or clear_optimized_media_cache=true. Use get_settings to read settings.");
    // Placed after the checks, so the user is not asked to approve a call that would fail anyway,
    // and before the writes, so one pending question holds back the whole call, including a
    // harmless theme change beside it.
    if (auto question = settingsApproval(arguments, mode, limit)) return question;

    // The mode can be dereferenced without a test because choice was given just these two names; a
    // name added there must also be known to accessModeFromRaw. The same holds for the theme and
    // AppThemes::fromRaw.
    if (mode) access_.setMode(*accessModeFromRaw(*mode));
    if (language) app_.setLanguage(*language);
    if (theme && app_.theme) app_.theme->setTheme(*AppThemes::fromRaw(*theme));
    if (cacheBytes) OptimizedMediaCacheSettings::shared().setCapacity(*cacheBytes);
    if (limit && app_.spend) app_.spend->setDailyLimit(*limit);
    if (clear == true) OptimizedMediaCacheSettings::shared().clear();
    return std::nullopt;
}

}  // namespace tavlen
