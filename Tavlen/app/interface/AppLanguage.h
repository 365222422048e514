// The interface's language and theme.
#pragma once
// The interface language: the user's choice, its store, and the text lookup that any thread may
// call. Texts are keyed by their English text; the tables ("<code>.json" in the resources'
// "translations" folder) are read once, behind a lock. "system" follows the Linux locale
// (LANGUAGE, LC_ALL, LC_MESSAGES, LANG), as does the process language that the menu bar is
// built in; an explicit choice becomes the process language from the next launch on.
#include <QLocale>
#include <QObject>

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class QSettings;

namespace tavlen {

enum class AppLanguage { system, english, simplifiedChinese, spanish };

namespace AppLanguages {
inline constexpr AppLanguage all[] = {AppLanguage::system, AppLanguage::english, AppLanguage::simplifiedChinese,
                                      AppLanguage::spanish};
std::string_view rawValue(AppLanguage language);
std::optional<AppLanguage> fromRaw(std::string_view raw);
// Shown verbatim in every language.
std::string_view displayName(AppLanguage language);
// The locale views format in: none for `system` (they keep the desktop's), else the raw value's.
std::optional<QLocale> locale(AppLanguage language);
}  // namespace AppLanguages

// One language's string table: `localization` names it; the main bundle is the table of the
// language the process runs in.
struct LanguageBundle {
    std::string localization;
    bool isMain = false;
    bool operator==(const LanguageBundle&) const = default;
};

// The translation tables, read from a folder on first use of each language.
class TranslationTables {
public:
    explicit TranslationTables(std::vector<std::filesystem::path> folders);
    // The languages there are tables for, in the order "en", "zh-Hans", "es".
    static const std::vector<std::string>& localizations();
    // The tables that are there: the names of the first folder that holds any, sorted.
    std::vector<std::string> available();
    // Whether `code` has a readable table.
    bool has(const std::string& code);
    // The text for `key` in the table of `code`; nothing when that table lacks it.
    std::optional<std::string> text(const std::string& code, std::string_view key);

private:
    const std::map<std::string, std::string, std::less<>>& table(const std::string& code);

    std::vector<std::filesystem::path> folders_;
    std::mutex mutex_;
    std::map<std::string, std::map<std::string, std::string, std::less<>>> tables_;
    std::set<std::string> readable_;
    std::optional<std::vector<std::string>> available_;
};

// What localized() reads: the chosen language, the process language and the tables.
class LanguageSnapshot {
public:
    static LanguageSnapshot& shared();
    AppLanguage value() const;
    void setValue(AppLanguage language);
    // The localisation the process runs in: the stored "AppleLanguages" first entry when it
    // names one we have, else the best match of the Linux locale, else "en".
    const std::string& processLanguage() const { return processLanguage_; }
    void setProcessLanguage(std::string code) { processLanguage_ = std::move(code); }
    void setTables(TranslationTables* tables) { tables_ = tables; }
    std::string lookup(std::string_view key) const;
    // The table of a language: the main bundle for `system` and whenever no table matches (or
    // the matching one cannot be read). Worked out again on every call.
    LanguageBundle bundle(AppLanguage language) const;
    // The text of `key` in that table, `defaultValue` when it has none.
    std::string text(const LanguageBundle& bundle, std::string_view key, std::string_view defaultValue) const;
    // The localisation for a language code: exact (any case), then by its first two letters.
    static std::optional<std::string> localizationFor(std::string_view raw);
    static std::optional<std::string> localizationFor(std::string_view raw, const std::vector<std::string>& among);
    // The best localisation of the Linux locale environment, else nothing.
    static std::optional<std::string> fromLocaleEnvironment();

private:
    mutable std::mutex lock_;
    AppLanguage value_ = AppLanguage::system;
    std::string processLanguage_ = "en";
    TranslationTables* tables_ = nullptr;
};

// The store of the choice, persisted under "appLanguage" (and "AppleLanguages" for the next
// launch). Main thread only.
class AppLanguageStore : public QObject {
    Q_OBJECT

public:
    static constexpr const char* storageKey = "appLanguage";
    static AppLanguageStore& shared();
    // A store on given settings (the shared one uses the application's settings).
    AppLanguageStore(QSettings* settings, LanguageSnapshot& snapshot);

    AppLanguage language() const { return language_; }
    void setLanguage(AppLanguage language);
    bool needsRestart() const;
    // The code in force: the raw value, or the process language for "system".
    std::string resolvedCode() const;

signals:
    void languageChanged();

private:
    QSettings* settings_;
    LanguageSnapshot& snapshot_;
    AppLanguage language_ = AppLanguage::system;
};

// Installs the lookup: reads "AppleLanguages" for the process language, points the snapshot at
// the resource tables and hands localized() its lookup. Called once at start-up.
void installInterfaceLanguage(QSettings& settings);

}  // namespace tavlen
