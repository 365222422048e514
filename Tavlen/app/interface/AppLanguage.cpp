/*
 * Looks up interface texts in the chosen language and keeps that choice across launches. A change
 * goes from AppLanguageStore into LanguageSnapshot, whose lookup() combines it with the JSON
 * tables that TranslationTables loads on first need. Two languages are in play: the chosen one,
 * which takes effect at once, and the process language, set at start-up, which fills gaps in a
 * table other than English. Until installInterfaceLanguage() has supplied the tables, a lookup
 * returns its key. The snapshot and the tables have separate locks, and lookup() releases the
 * first before it takes the second.
 */
#include "Tavlen/app/interface/AppLanguage.h"

#include "model/project/Localized.h"
#include "platform/system/Bundle.h"

#include <QSettings>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace tavlen {

namespace {
std::string lower(std::string_view s) {
    // The cast to unsigned char matters: std::tolower is undefined for negative values, which a
    // plain char holding a UTF-8 byte can have.
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}
}  // namespace

namespace AppLanguages {

std::string_view rawValue(AppLanguage language) {
    switch (language) {
    case AppLanguage::system: return "system";
    case AppLanguage::english: return "en";
    case AppLanguage::simplifiedChinese: return "zh-Hans";
    case AppLanguage::spanish: return "es";
    }
    return "system";
}

std::optional<AppLanguage> fromRaw(std::string_view raw) {
    for (AppLanguage l : all)
        if (rawValue(l) == raw) return l;
    // An unknown string gives nothing instead of `system`, so the caller picks the fallback, as
    // the store's constructor does.
    return std::nullopt;
}

std::string_view displayName(AppLanguage language) {
    switch (language) {
    case AppLanguage::system: return "System";
    case AppLanguage::english: return "English";
    case AppLanguage::simplifiedChinese: return "简体中文";
    case AppLanguage::spanish: return "Español";
    }
    return "System";
}

std::optional<QLocale> locale(AppLanguage language) {
    if (language == AppLanguage::system) return std::nullopt;
    return QLocale(QString::fromUtf8(rawValue(language).data(), static_cast<qsizetype>(rawValue(language).size())));
}

}  // namespace AppLanguages

// MARK: - Tables

TranslationTables::TranslationTables(std::vector<fs::path> folders) : folders_(std::move(folders)) {}

const std::vector<std::string>& TranslationTables::localizations() {
    static const std::vector<std::string> codes{"en", "zh-Hans", "es"};
    return codes;
}

// Call with mutex_ held: it fills tables_ and readable_ without locking. The mutex is not
// recursive, so this must not call has() or text(). The returned reference survives later loads,
// because inserting into a std::map does not move its other entries.
const std::map<std::string, std::string, std::less<>>& TranslationTables::table(const std::string& code) {
    auto it = tables_.find(code);
    if (it != tables_.end()) return it->second;
    std::map<std::string, std::string, std::less<>> entries;
    for (const fs::path& folder : folders_) {
        std::ifstream in(folder / (code + ".json"), std::ios::binary);
        if (!in) continue;
        // A damaged table falls back to English rather than stopping the application.
        nlohmann::json doc = nlohmann::json::parse(in, nullptr, false);
        if (!doc.is_object()) continue;
        // Recorded apart from the entries, since tables_ also gets an empty map for a language
        // whose file is missing or damaged. This lets has() tell a valid but empty table from
        // none.
        readable_.insert(code);
        for (auto& [key, value] : doc.items())
            if (value.is_string()) entries.emplace(key, value.get<std::string>());
        // The first folder with a readable table supplies all of its texts; tables of later
        // folders are not merged in. A damaged file does not end the search.
        break;
    }
    // An empty result is cached too, so a missing language costs one search of the folders, not
    // one per lookup.
    return tables_.emplace(code, std::move(entries)).first->second;
}

std::vector<std::string> TranslationTables::available() {
    std::lock_guard guard(mutex_);
    if (available_) return *available_;
    // Like a bundle's list of localisations, read once: the installed tables do not change.
    available_.emplace();
    for (const fs::path& folder : folders_) {
        std::error_code ec;
        // With the error code, a folder that cannot be opened yields an empty range instead of an
        // exception, and the search goes on. Only file names are looked at here, so a listed table
        // may still turn out unreadable.
        for (const auto& entry : fs::directory_iterator(folder, ec))
            if (entry.path().extension() == ".json") available_->push_back(entry.path().stem().string());
        if (available_->empty()) continue;
        std::sort(available_->begin(), available_->end());
        break;
    }
    return *available_;
}

bool TranslationTables::has(const std::string& code) {
    std::lock_guard guard(mutex_);
    table(code);
    return readable_.contains(code);
}

std::optional<std::string> TranslationTables::text(const std::string& code, std::string_view key) {
    std::lock_guard guard(mutex_);
    const auto& entries = table(code);
    auto it = entries.find(key);
    if (it == entries.end()) return std::nullopt;
    return it->second;
}

// MARK: - Snapshot

LanguageSnapshot& LanguageSnapshot::shared() {
    // Allocated once and not destroyed, so that lookups made during static destruction still find
    // a live object.
    static LanguageSnapshot* snapshot = new LanguageSnapshot;
    return *snapshot;
}

AppLanguage LanguageSnapshot::value() const {
    std::lock_guard guard(lock_);
    return value_;
}

void LanguageSnapshot::setValue(AppLanguage language) {
    std::lock_guard guard(lock_);
    value_ = language;
}

std::optional<std::string> LanguageSnapshot::localizationFor(std::string_view raw) {
    return localizationFor(raw, TranslationTables::localizations());
}

std::optional<std::string> LanguageSnapshot::localizationFor(std::string_view raw, const std::vector<std::string>& codes) {
    const std::string wanted = lower(raw);
    for (const std::string& c : codes)
        if (lower(c) == wanted) return c;
    if (wanted.size() < 2) return std::nullopt;
    // Second pass, by the first two letters: "zh_CN" equals no code, but its "zh" finds "zh-Hans".
    // The exact pass has to finish first, or an earlier code sharing the two letters would win
    // over an exact one. With several such codes, the order of the list decides.
    for (const std::string& c : codes)
        if (lower(c).starts_with(wanted.substr(0, 2))) return c;
    return std::nullopt;
}

std::optional<std::string> LanguageSnapshot::fromLocaleEnvironment() {
    std::vector<std::string> candidates;
    // LANGUAGE holds a colon-separated list in order of preference. With "fr:es_ES", "fr" matches
    // no table, so the loop below moves on and "es_ES" gives "es".
    if (const char* language = std::getenv("LANGUAGE"); language && *language) {
        std::string_view rest(language);
        while (!rest.empty()) {
            std::size_t colon = rest.find(':');
            candidates.emplace_back(rest.substr(0, colon));
            rest = colon == std::string_view::npos ? std::string_view{} : rest.substr(colon + 1);
        }
    }
    // Only the first of these that is set and not empty counts, and it is tried after all entries
    // of LANGUAGE.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* v = std::getenv(name); v && *v) {
            candidates.emplace_back(v);
            break;
        }
    }
    for (std::string c : candidates) {
        // "zh_CN.UTF-8@variant" → "zh_CN"; "C" and "POSIX" name no language.
        c = c.substr(0, c.find_first_of(".@"));
        if (c.empty() || c == "C" || c == "POSIX") continue;
        if (auto found = localizationFor(c)) return found;
    }
    return std::nullopt;
}

std::string LanguageSnapshot::lookup(std::string_view key) const {
    AppLanguage language;
    {
        // The lock covers just the copy of the choice, so a slow first load of a table does not
        // hold up setValue().
        std::lock_guard guard(lock_);
        language = value_;
    }
    if (!tables_) return std::string(key);
    const LanguageBundle chosen = bundle(language);
    // The keys are the English texts: without an English table, English is the key itself.
    if (language == AppLanguage::english && chosen.isMain) return std::string(key);
    // A text equal to its key counts as untranslated and goes on to the fallback below. For
    // example, with Spanish chosen in a process running in "zh-Hans", a key missing from the
    // Spanish table is shown in Chinese if that table has it, else as the key.
    if (auto text = tables_->text(chosen.localization, key); text && *text != key) return *text;
    // The keys are the English texts: English never falls back to the process language.
    if (lower(chosen.localization).starts_with("en")) return std::string(key);
    return text(LanguageBundle{processLanguage_, true}, key, key);
}

LanguageBundle LanguageSnapshot::bundle(AppLanguage language) const {
    const LanguageBundle main{processLanguage_, true};
    if (language == AppLanguage::system || !tables_) return main;
    const std::optional<std::string> found =
        localizationFor(AppLanguages::rawValue(language), tables_->available());
    // A file name alone is not enough: has() loads the table, and one that does not parse as a
    // JSON object sends the caller to the process language.
    if (!found || !tables_->has(*found)) return main;
    return {*found, false};
}

std::string LanguageSnapshot::text(const LanguageBundle& bundle, std::string_view key, std::string_view defaultValue) const {
    if (tables_)
        if (auto found = tables_->text(bundle.localization, key)) return *found;
    return std::string(defaultValue);
}

// MARK: - Store

AppLanguageStore& AppLanguageStore::shared() {
    static QSettings* settings = new QSettings(QSettings::IniFormat, QSettings::UserScope, "Tavlen", "Orvik");
    static AppLanguageStore* store = new AppLanguageStore(settings, LanguageSnapshot::shared());
    return *store;
}

AppLanguageStore::AppLanguageStore(QSettings* settings, LanguageSnapshot& snapshot)
    : settings_(settings), snapshot_(snapshot) {
    const QString raw = settings_ ? settings_->value(storageKey, "system").toString() : QStringLiteral("system");
    // A stored value that names no known language counts as `system`. The snapshot is set right
    // after, so that both hold the same choice from the start.
    language_ = AppLanguages::fromRaw(raw.toStdString()).value_or(AppLanguage::system);
    snapshot_.setValue(language_);
}

void AppLanguageStore::setLanguage(AppLanguage language) {
    if (language == language_) return;
    language_ = language;
    // The snapshot changes before the signal goes out, so that slots which fetch their texts again
    // already get the new language.
    snapshot_.setValue(language);
    if (settings_) {
        settings_->setValue(storageKey, QString::fromUtf8(AppLanguages::rawValue(language).data()));
        if (language == AppLanguage::system) {
            // Without the entry, the next launch takes its process language from the locale
            // environment again.
            settings_->remove("AppleLanguages");
        } else {
            settings_->setValue("AppleLanguages", QStringList{QString::fromUtf8(AppLanguages::rawValue(language).data())});
        }
        settings_->sync();
    }
    emit languageChanged();
}

bool AppLanguageStore::needsRestart() const {
    if (language_ == AppLanguage::system) return false;
    const std::string raw(AppLanguages::rawValue(language_));
    // Compares the first two letters only: Spanish chosen while the process runs in "en" needs a
    // restart, while "zh-Hans" does not if the process language starts with "zh".
    return !snapshot_.processLanguage().starts_with(raw.substr(0, 2));
}

std::string AppLanguageStore::resolvedCode() const {
    if (language_ == AppLanguage::system) return snapshot_.processLanguage();
    return std::string(AppLanguages::rawValue(language_));
}

void installInterfaceLanguage(QSettings& settings) {
    LanguageSnapshot& snapshot = LanguageSnapshot::shared();
    std::optional<std::string> process;
    const QStringList chosen = settings.value("AppleLanguages").toStringList();
    // Only the first stored entry is considered. If it matches no localisation, the locale
    // environment is asked, and then "en" is used.
    if (!chosen.isEmpty()) process = LanguageSnapshot::localizationFor(chosen.front().toStdString());
    if (!process) process = LanguageSnapshot::fromLocaleEnvironment();
    snapshot.setProcessLanguage(process.value_or("en"));
    std::vector<fs::path> folders;
    for (const fs::path& f : platform::Bundle::resourceFolders()) folders.push_back(f / "translations");
    static TranslationTables* tables = new TranslationTables(std::move(folders));
    snapshot.setTables(tables);
    // Comes last because lookup() reads the process language and the tables without the lock: both
    // have to be in place before other threads can call it.
    setLocalizedLookup([](std::string_view key) { return LanguageSnapshot::shared().lookup(key); });
}

}  // namespace tavlen
