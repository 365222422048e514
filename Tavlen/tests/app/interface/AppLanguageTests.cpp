/*
 * Checks how a chosen interface language is stored, resolved and turned into text. A choice goes
 * through AppLanguageStore, which writes it to QSettings and to a LanguageSnapshot; the snapshot
 * then answers lookups from TranslationTables, falling back to the process language. The tests
 * hand the snapshot a process language and tables of their own, or the repository's tables, so the
 * results don't hang on the desktop's language. A snapshot keeps its defaults until setTables and
 * setProcessLanguage are called, which is why those calls come before the lookups.
 */
#include "Tavlen/app/interface/AppLanguage.h"
#include "Tavlen/app/interface/AppLanguageModifier.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "platform/capture/ScreenRecordingWriter.h"

#include <QSettings>
#include <QWidget>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <fstream>
#include <set>
#include <thread>

namespace fs = std::filesystem;
using namespace tavlen;
using namespace tavlen::testing;

namespace {
// The path comes from a compile-time macro, so the tests that read the real tables work from any
// working directory.
const fs::path kTables = fs::path(ORVIK_SOURCE_DIR) / "resources" / "translations";

// The order of the members matters: settings is built from tmp's path, and QSettings writes
// unsaved changes in its destructor, which reverse destruction runs while tmp still exists.
struct Store {
    TempFolder tmp;
    QSettings settings{QString::fromStdString((tmp / "Orvik.ini").string()), QSettings::IniFormat};
    LanguageSnapshot snapshot;
};
}  // namespace

// The two parsers differ in strictness. fromRaw takes a stored value and matches its case exactly,
// so "zh-hans" and "EN" give nothing. localizationFor takes locale names, ignores case and drops
// the region: "en_GB" gives "en", and "zh_TW" gives "zh-Hans".
TEST(AppLanguage, RawValuesAndNames) {
    EXPECT_EQ(AppLanguages::fromRaw("zh-Hans"), AppLanguage::simplifiedChinese);
    EXPECT_EQ(AppLanguages::fromRaw("zh-hans"), std::nullopt);
    EXPECT_EQ(AppLanguages::fromRaw("EN"), std::nullopt);
    EXPECT_EQ(AppLanguages::displayName(AppLanguage::spanish), "Español");
    EXPECT_EQ(LanguageSnapshot::localizationFor("ZH-HANS"), "zh-Hans");
    EXPECT_EQ(LanguageSnapshot::localizationFor("zh_TW"), "zh-Hans");
    EXPECT_EQ(LanguageSnapshot::localizationFor("en_GB"), "en");
    EXPECT_EQ(LanguageSnapshot::localizationFor("de_DE"), std::nullopt);
}

TEST(AppLanguage, SystemFollowsTheLinuxLocale) {
    struct Case {
        const char* language;
        const char* lang;
        std::optional<std::string> expected;
    };
    // Each row is LANGUAGE, LANG and the result. LANGUAGE is a list tried in order and before
    // LANG: "zh_CN:en" wins over en_US, and "de:es" passes over German, which has no localization,
    // to reach "es". The "C" locale and a lone German one give no language.
    const Case cases[] = {{"", "es_ES.UTF-8", "es"},          {"zh_CN:en", "en_US.UTF-8", "zh-Hans"},
                          {"de:es", "de_DE.UTF-8", "es"},       {"", "C", std::nullopt},
                          {"", "de_DE.UTF-8", std::nullopt}};
    // Both variables outrank LANG in the locale order, so a value from the machine running the
    // test would otherwise decide the rows.
    ScopedEnv lcAll("LC_ALL", "");
    ScopedEnv lcMessages("LC_MESSAGES", "");
    for (const Case& c : cases) {
        ScopedEnv language("LANGUAGE", c.language);
        ScopedEnv lang("LANG", c.lang);
        EXPECT_EQ(LanguageSnapshot::fromLocaleEnvironment(), c.expected) << c.language << " " << c.lang;
    }
}

TEST(AppLanguage, StoreWritesTheChoiceAndTheNextLaunchLanguage) {
    Store s;
    // A raw value that names no language is already stored when the store is made; it must read as
    // the system choice instead of failing.
    s.settings.setValue("appLanguage", "klingon");
    AppLanguageStore store(&s.settings, s.snapshot);
    EXPECT_EQ(store.language(), AppLanguage::system);
    EXPECT_FALSE(s.settings.contains("AppleLanguages"));
    EXPECT_FALSE(store.needsRestart());

    int changes = 0;
    // Connected before the first change, the counter sees one signal for the two identical
    // setLanguage calls below.
    QObject::connect(&store, &AppLanguageStore::languageChanged, [&] { ++changes; });
    store.setLanguage(AppLanguage::simplifiedChinese);
    EXPECT_EQ(s.settings.value("appLanguage").toString(), "zh-Hans");
    EXPECT_EQ(s.settings.value("AppleLanguages").toStringList(), QStringList{"zh-Hans"});
    EXPECT_EQ(s.snapshot.value(), AppLanguage::simplifiedChinese);
    // The snapshot was given no process language, so it counts as running in "en", and a choice of
    // Chinese differs from it.
    EXPECT_TRUE(store.needsRestart()) << "the process runs in en";
    EXPECT_EQ(store.resolvedCode(), "zh-Hans");
    store.setLanguage(AppLanguage::simplifiedChinese);
    EXPECT_EQ(changes, 1) << "the same value writes nothing";

    // Going back to system stores the word "system" but removes the AppleLanguages override
    // instead of writing a list.
    store.setLanguage(AppLanguage::system);
    EXPECT_EQ(s.settings.value("appLanguage").toString(), "system");
    EXPECT_FALSE(s.settings.contains("AppleLanguages"));
    EXPECT_EQ(store.resolvedCode(), "en");

    // The same choice that needed a restart above needs none once the process language equals it:
    // the answer comes from comparing the two, not from whether the choice changed.
    s.snapshot.setProcessLanguage("zh-Hans");
    store.setLanguage(AppLanguage::simplifiedChinese);
    EXPECT_FALSE(store.needsRestart()) << "already running in Chinese";
    AppLanguageStore reread(&s.settings, s.snapshot);
    EXPECT_EQ(reread.language(), AppLanguage::simplifiedChinese);
}

TEST(AppLanguage, LookupFallsBackToTheProcessLanguageThenTheKey) {
    TempFolder tmp;
    writeFile(tmp / "es.json", R"({"Settings": "Ajustes"})");
    writeFile(tmp / "zh-Hans.json", R"({"Settings": "设置", "Theme": "主题"})");
    // Unparsable on purpose: the English lookup at the end must work without a usable English
    // table.
    writeFile(tmp / "en.json", "not json");
    TranslationTables tables({tmp.path()});
    LanguageSnapshot snapshot;
    // The snapshot is given the address of tables, which is declared first and so is destroyed
    // after it.
    snapshot.setTables(&tables);
    snapshot.setProcessLanguage("zh-Hans");
    EXPECT_EQ(snapshot.lookup("Settings"), "设置") << "system: the process language";
    snapshot.setValue(AppLanguage::spanish);
    EXPECT_EQ(snapshot.lookup("Settings"), "Ajustes");
    // "Theme" is absent from es.json, so the search moves on to zh-Hans, the process language.
    // "Nowhere" is in neither table and comes back as its own key.
    EXPECT_EQ(snapshot.lookup("Theme"), "主题") << "missing in es: the process language's table";
    EXPECT_EQ(snapshot.lookup("Nowhere"), "Nowhere");
    // English ends the search early: zh-Hans.json has "设置" for this key and is the process
    // language, yet the key must come back.
    snapshot.setValue(AppLanguage::english);
    EXPECT_EQ(snapshot.lookup("Settings"), "Settings") << "English is the key itself, not the process language";
}

TEST(AppLanguage, LookupOnAnotherThreadSeesOneLanguageAtATime) {
    TranslationTables tables({kTables});
    LanguageSnapshot snapshot;
    snapshot.setTables(&tables);
    // One of the two languages from the start: the reader may run before the first switch.
    snapshot.setValue(AppLanguage::simplifiedChinese);
    std::atomic<bool> done{false};
    std::set<std::string> seen;
    // Until the join, only this thread touches the set. A switch can land between the two lookups,
    // so the halves of a pair may differ; the half before the bar is the one compared below.
    std::thread reader([&] {
        while (!done) seen.insert(snapshot.lookup("Settings") + "|" + snapshot.lookup("Settings"));
    });
    // Even steps choose Chinese and odd ones Spanish, while the reader keeps looking up.
    for (int i = 0; i < 2000; ++i) snapshot.setValue(i % 2 ? AppLanguage::spanish : AppLanguage::simplifiedChinese);
    // This must precede the join, since the reader's loop ends only when it sees the flag.
    done = true;
    reader.join();
    // The untranslated key "Settings" would fail here too, so a lookup that briefly finds no
    // language is caught as well as a garbled one.
    for (const std::string& pair : seen) {
        const std::string one = pair.substr(0, pair.find('|'));
        EXPECT_TRUE(one == "Ajustes" || one == "设置") << one;
    }
}

TEST(AppLanguage, EveryTableTranslatesTheSameTexts) {
    // Collects a table's keys and checks its values on the way. Broken JSON or a value that isn't
    // a string throws, which fails the test.
    auto keys = [](const fs::path& file) {
        std::ifstream in(file);
        nlohmann::json doc = nlohmann::json::parse(in);
        std::set<std::string> k;
        for (auto& [key, value] : doc.items()) {
            k.insert(key);
            EXPECT_FALSE(value.get<std::string>().empty()) << key;
        }
        return k;
    };
    const std::set<std::string> chinese = keys(kTables / "zh-Hans.json");
    // Comparing whole sets catches a key missing from either table, not just from the Spanish one.
    EXPECT_EQ(keys(kTables / "es.json"), chinese);
    for (const char* shown : {"New Project", "Open Recent", "Back to editor", "More tools", "Interface", "Language",
                              "Forest (Default)", "Orvik keeps at most %lld projects open. Close one first."})
        EXPECT_TRUE(chinese.contains(shown)) << shown;
    TranslationTables tables({kTables});
    const std::string format = *tables.text("zh-Hans", "Orvik keeps at most %lld projects open. Close one first.");
    // The count is put in where the placeholder stands, so a translation that lost it could not
    // show the number.
    EXPECT_NE(format.find("%lld"), std::string::npos) << "the format keeps its placeholder";
}

// Texts that a layer below the interface hands to a lookup it is given: the tables hold them.
TEST(AppLanguage, LookedUpTextsOfTheLowerLayersAreTranslated) {
    TranslationTables tables({kTables});
    const std::vector<std::string> texts = {
        platform::capture::ScreenRecordingWriter::WriterError::kDiskFullText,
    };
    for (const std::string& text : texts)
        for (const char* language : {"es", "zh-Hans"}) {
            const auto shown = tables.text(language, text);
            // Stops the test before an empty result is dereferenced below.
            ASSERT_TRUE(shown) << language << ": " << text;
            EXPECT_NE(*shown, text) << language;
        }
    using Error = platform::capture::ScreenRecordingWriter::WriterError;
    // description is handed the lookup as a function, so the capture layer's error can be shown in
    // Spanish through these tables.
    EXPECT_EQ(Error::diskFull().description([&](const std::string& t) { return *tables.text("es", t); }),
              "El disco se quedó sin espacio durante la grabación.");
}

TEST(AppLanguage, BundlesMatchTheTablesThatAreThere) {
    struct Case {
        std::vector<std::string> tables;
        AppLanguage language;
        std::string expected;  // the table's name; "main" for the process language's
    };
    // A table matches by language, not by exact file name: "zh-hans", "zh_TW" and "en_GB" are all
    // found, and the bundle reports the name as the file has it. Spanish without a Spanish table,
    // and the system choice, give the main bundle.
    const Case cases[] = {
        {{"en", "es", "zh-Hans"}, AppLanguage::simplifiedChinese, "zh-Hans"},
        {{"en", "zh-hans"}, AppLanguage::simplifiedChinese, "zh-hans"},
        {{"en_GB", "es"}, AppLanguage::english, "en_GB"},
        {{"en", "zh_TW"}, AppLanguage::simplifiedChinese, "zh_TW"},
        {{"en", "zh-Hans"}, AppLanguage::spanish, "main"},
        {{"en", "es"}, AppLanguage::system, "main"},
    };
    for (const Case& c : cases) {
        TempFolder tmp;
        // Each table translates "Projects" to its own name, so the text read back tells which
        // table answered. For the main bundle that is "en", the process language.
        for (const std::string& t : c.tables) writeFile(tmp / (t + ".json"), R"({"Projects": ")" + t + R"("})");
        TranslationTables tables({tmp.path()});
        LanguageSnapshot snapshot;
        snapshot.setTables(&tables);
        snapshot.setProcessLanguage("en");
        const LanguageBundle b = snapshot.bundle(c.language);
        EXPECT_EQ(b.isMain ? std::string("main") : b.localization, c.expected);
        EXPECT_EQ(snapshot.text(b, "Projects", "Projects"), b.isMain ? "en" : c.expected);
        EXPECT_EQ(snapshot.text(b, "Nothing", "fallback"), "fallback");
    }
}

// The Spanish file is valid JSON but an array, not an object of texts, so it counts as no table.
// Both the bundle and the lookup then turn to the process language, here Chinese.
TEST(AppLanguage, AnUnreadableTableIsTheMainBundle) {
    TempFolder tmp;
    writeFile(tmp / "es.json", "[1, 2]");
    writeFile(tmp / "zh-Hans.json", R"({"Settings": "设置"})");
    TranslationTables tables({tmp.path()});
    LanguageSnapshot snapshot;
    snapshot.setTables(&tables);
    snapshot.setProcessLanguage("zh-Hans");
    EXPECT_TRUE(snapshot.bundle(AppLanguage::spanish).isMain);
    snapshot.setValue(AppLanguage::spanish);
    EXPECT_EQ(snapshot.lookup("Settings"), "设置");
}

TEST(AppLanguage, ExplicitLanguagesSetTheViewsLocale) {
    ensureApplication();
    EXPECT_EQ(AppLanguages::locale(AppLanguage::system), std::nullopt);
    EXPECT_EQ(AppLanguages::locale(AppLanguage::spanish)->language(), QLocale::Spanish);
    EXPECT_EQ(AppLanguages::locale(AppLanguage::simplifiedChinese)->language(), QLocale::Chinese);
    EXPECT_EQ(AppLanguages::locale(AppLanguage::simplifiedChinese)->script(), QLocale::SimplifiedHanScript);
    EXPECT_EQ(AppLanguages::locale(AppLanguage::english)->language(), QLocale::English);

    Store s;
    AppLanguageStore store(&s.settings, s.snapshot);
    QWidget root;
    QWidget* child = new QWidget(&root);
    // German is neither a choice nor the expected result, so the first check passes only if
    // followAppLanguage replaces it at once, before any change of language. The child sets no
    // locale itself and takes the root's through Qt's inheritance.
    root.setLocale(QLocale(QLocale::German));
    followAppLanguage(&root, store);
    EXPECT_EQ(child->locale(), QLocale()) << "system: the desktop's locale";
    store.setLanguage(AppLanguage::spanish);
    EXPECT_EQ(child->locale().language(), QLocale::Spanish);
    EXPECT_EQ(child->locale().toString(1.5, 'f', 1), "1,5") << "numbers format in the chosen language";
    store.setLanguage(AppLanguage::system);
    EXPECT_EQ(child->locale(), QLocale());
}
