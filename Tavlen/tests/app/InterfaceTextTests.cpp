/*
 * Checks the interface texts in three steps that build on each other. First the scan runs on small
 * made-up sources with a known answer, then on the real source tree, where its results are
 * compared with the keys of the translated tables. The last test takes the wider set of all string
 * literals, adds the tables and the Markdown resources, and searches each for words of the other
 * platform. The real sources are read at run time from `ORVIK_SOURCE_DIR`, so the outcome depends
 * on the tree on disk. Findings are gathered into one string and asserted once at the end, so a
 * single run lists them together.
 */
#include "Tavlen/tests/app/InterfaceTextScan.h"
#include "mcp-kit/tests/OtherPlatformWords.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace fs = std::filesystem;
using namespace tavlen::testing;

namespace {

// Drops the places and keeps the texts, so a case can state its expectation without line numbers
// or order.
std::set<std::string> textsOf(const std::vector<TextSource>& sources) {
    std::set<std::string> out;
    for (const FoundText& f : findInterfaceTexts(sources)) out.insert(f.text);
    return out;
}

}  // namespace

// The scan itself, on small sources that each reach the lookup one way.
TEST(InterfaceTextScan, FindsTheTextsEachWayTheyReachTheLookup) {
    struct Case {
        const char* name;
        // The split into files is part of a case: the same call counts or not depending on which
        // file defines the wrapper it names.
        std::vector<TextSource> sources;
        std::set<std::string> expected;
    };
    // Each case puts this first, because wrappers are recognised by passing a parameter on to one
    // of these two functions.
    const TextSource lookup{"model/project/Localized.h", R"(namespace tavlen {
std::string localized(std::string_view english);
std::string localizedFormat(std::string_view format, std::string_view argument);
})"};
    const Case cases[] = {
        {"direct, split over lines, and escapes",
         {lookup, {"a.cpp", "void f() { localized(\"Save\"); localizedFormat(\n  \"Could not read \"\n  "
                            "\"%@.\", name); localized(\"A \\\"quoted\\\" word\\u2026\"); }"}},
         {"Save", "Could not read %@.", "A \"quoted\" word…"}},
        {"both branches of a choice, a conversion, and not another call's literal",
         {lookup, {"a.cpp", "void f(bool on) { localized(on ? \"On\" : \"Off\"); localized(std::string(\"Done\"));"
                            " localized(join(\"x\", \"y\")); }"}},
         {"On", "Off", "Done"}},
        {"comments, preprocessor lines and other names do not count",
         {lookup, {"a.cpp", "// localized(\"Commented\")\n#define X localized(\"Macro\")\n"
                            "/* localized(\"Block\") */ void f() { notLocalized(\"Other\"); }"}},
         {}},
        {"a file-local wrapper, in its own file only",
         {lookup,
          {"a.cpp", "namespace tavlen { namespace {\nQString ui(std::string_view english) { return "
                    "QString::fromStdString(localized(english)); }\n}\nvoid f() { ui(\"Export\"); } }"},
          {"b.cpp", "void g() { ui(\"Not a text\"); }"}},
         {"Export"}},
        {"a wrapper of a wrapper, at its argument",
         {lookup,
          {"text.h", "namespace tavlen::MediaText { std::string lookUp(std::string_view english);\n"
                     "std::string format(std::string_view english, long long value); }"},
          {"text.cpp", "namespace tavlen::MediaText {\nstd::string lookUp(std::string_view english) { return "
                       "localized(english); }\nstd::string format(std::string_view english, long long value) { "
                       "return fill(lookUp(english), value); } }"},
          {"use.cpp", "void f() { MediaText::format(\"%d s left\", 3); }"},
          {"other.cpp", "std::string Label::format(double x) { return \"0:00\"; }\n"
                        "void Label::show() { format(\"not looked up\"); }"}},
         {"%d s left"}},
        {"a constructor that keeps the text in a member",
         {lookup,
          {"button.cpp", "Button::Button(std::string icon, std::string help, QWidget* parent) : QToolButton(parent), "
                         "icon_(std::move(icon)), help_(std::move(help)) { retranslate(); }\n"
                         "void Button::retranslate() { setText(localized(help_)); }"},
          {"bar.cpp", "void Bar::build() { split_ = new Button(\"scissors\", \"Split at playhead\", this); }"}},
         {"Split at playhead"}},
        {"a parameter moved into a capture",
         {lookup,
          {"help.cpp", "void help(QWidget* w, std::string englishKey) { set(w, [key = std::move(englishKey)] { "
                       "return localized(key); }); }"},
          {"use.cpp", "void f(QWidget* w) { help(w, \"Dismiss this message\"); }"}},
         {"Dismiss this message"}},
        {"a constant, and the literals a function returns",
         {lookup,
          {"a.cpp", "namespace { constexpr const char* kChanged = \"The clip changed.\";\n"
                    "constexpr std::array<std::string_view, 2> kFolders{\"Exports\", \"Projects\"};\n"
                    "std::string_view folder(int k) { return kFolders[k]; }\n"
                    "const char* title(Section s) { switch (s) { case Section::a: return \"Edit Video\"; } "
                    "return s == Section::b ? \"Batch\" : \"Other\"; } }\n"
                    "void f(Section s) { localized(kChanged); localized(title(s)); localized(folder(1)); }"}},
         {"The clip changed.", "Edit Video", "Batch", "Other", "Exports", "Projects"}},
        {"a local lambda hides a wrapper of the same name",
         {lookup,
          {"project.cpp", "std::string Project::text(std::string_view english) const { return localized(english); }"},
          {"router.cpp", "void f() { auto text = [&](const char* key) { return field(key); }; text(\"action\"); }"},
          {"use.cpp", "void g(Project& p) { p.text(\"Edit Timeline\"); }"}},
         {"Edit Timeline"}},
        {"a literal handed to the Linux words' renderers, as they render it",
         {lookup,
          {"a.cpp", "void f() { localized(keyGlyphs(\"Drag (\\u21E7 for fine steps)\"));\n"
                    "localized(platform::text::finderWords(\"Show in Finder\")); }"}},
         {"Drag (Shift for fine steps)", "Show in Folder"}},
    };
    // Equality of whole sets catches extra texts as well as missing ones: "scissors", passed for
    // the icon beside "Split at playhead", would fail its case. A failing case does not stop the
    // later ones.
    for (const Case& c : cases) EXPECT_EQ(textsOf(c.sources), c.expected) << c.name;
}

// Every text the application looks up has an entry in each translated table. A missing one is
// printed as a line to fill in.
TEST(InterfaceTextScan, EveryLookedUpTextHasAnEntryInEachTable) {
    const fs::path source = fs::path(ORVIK_SOURCE_DIR);
    // The application's texts are looked up in its areas and in the model below them.
    std::vector<TextSource> sources = readSources(source / "Tavlen");
    // Both folders go into one vector and one scan, since a wrapper defined in one may be called
    // from the other.
    for (TextSource& s : readSources(source / "model")) {
        // Paths come back relative to the scanned folder, so the prefix tells a model file from
        // one in Tavlen. It has to be set before the move below.
        s.file = "model/" + s.file;
        sources.push_back(std::move(s));
    }
    const std::vector<FoundText> found = findInterfaceTexts(sources);
    // The scan reaches texts through each of its routes, so an empty result is a broken scan.
    std::set<std::string> texts;
    for (const FoundText& f : found) texts.insert(f.text);
    // Texts that must turn up in the real sources; rewording one of them in the application means
    // changing it here too.
    for (const char* known : {"Save", "Split at playhead", "Edit Video", "Could not use %@ as a clip.", "Done"})
        EXPECT_TRUE(texts.contains(known)) << known;

    // "en" is not in this list because the English text is itself the key.
    for (const char* table : {"zh-Hans", "es"}) {
        std::ifstream in(source / "resources" / "translations" / (std::string(table) + ".json"));
        // A missing or malformed table makes `parse` throw, which fails the test instead of
        // passing for an empty table.
        const nlohmann::json entries = nlohmann::json::parse(in);
        std::string missing;
        std::size_t count = 0;
        for (const FoundText& f : found) {
            // Asks for the key alone; the value is not looked at here.
            if (entries.contains(f.text)) continue;
            // Counts texts, not lookups: one text looked up in three places adds one.
            ++count;
            // `dump()` quotes and escapes the text as a JSON key, so `Say "Hi"` prints as `"Say
            // \"Hi\"": ""`. The first place follows in parentheses and has to go before the line
            // is pasted into the table.
            missing += "  " + nlohmann::json(f.text).dump() + ": \"\",   (" + f.places.front() + ")\n";
        }
        EXPECT_TRUE(missing.empty()) << count << " looked-up texts have no entry in " << table << ".json:\n"
                                     << missing;
    }
}

// What a user or the AI reads says what holds on this system: no text of the application, the
// helper or the kit (answers, refusals, descriptions, labels, help) and no entry of a
// translated table names the other platform, its places or its keys. An editing style the AI
// reads is checked too.
TEST(InterfaceTextScan, NoTextNamesTheOtherPlatform) {
    const fs::path source = fs::path(ORVIK_SOURCE_DIR);
    const std::regex& otherPlatform = orvik_tests::otherPlatformWords();
    std::string found;
    // Reports the first match in a text, so a text with two such words gives one line, and the
    // second word shows up once the first is gone.
    auto check = [&](const std::string& text, const std::string& place) {
        std::smatch match;
        if (std::regex_search(text, match, otherPlatform))
            found += "  " + place + ": \"" + match.str() + "\" in " + nlohmann::json(text.substr(0, 160)).dump() + "\n";
    };
    // The key renderer's own table and the badges it is handed glyphs by are what turns the
    // glyphs into words; every other glyph reaches a person through them.
    const std::set<std::string> renderers{"platform/text/LinuxWords.cpp", "Tavlen/media/tooltips/HelpShortcut.cpp"};
    std::size_t literals = 0;
    for (const char* folder : {"Tavlen", "model", "core", "mcp-kit", "mcp-helper", "platform"})
        for (const FoundText& literal : stringLiterals(readSources(source / folder))) {
            // Counted before the renderers are skipped, so the total measures the scan and not the
            // exemptions.
            ++literals;
            const std::string place = std::string(folder) + "/" + literal.places.front();
            // Cuts the line number off: "platform/text/LinuxWords.cpp:12" becomes
            // "platform/text/LinuxWords.cpp". The whole path must match, so moving or renaming a
            // renderer ends its exemption.
            if (renderers.contains(place.substr(0, place.find(':')))) continue;
            check(literal.text, place);
        }
    // The scan reads the sources, so finding no literal at all is a broken scan.
    EXPECT_GT(literals, 10000u);
    // English is included here, unlike in the entry check, because its values are shown to people
    // as well.
    for (const char* table : {"en", "zh-Hans", "es"}) {
        std::ifstream in(source / "resources" / "translations" / (std::string(table) + ".json"));
        const nlohmann::json entries = nlohmann::json::parse(in);
        for (const auto& [key, value] : entries.items()) {
            check(key, std::string(table) + ".json key");
            // `get` throws on anything but a string, so the tables must stay flat maps from text
            // to text.
            check(value.get<std::string>(), std::string(table) + ".json value of " + nlohmann::json(key).dump());
        }
    }
    // Looks at the files directly in `resources`, not in its subfolders.
    for (const auto& entry : fs::directory_iterator(source / "resources"))
        if (entry.path().extension() == ".md") {
            std::ifstream in(entry.path());
            std::stringstream text;
            text << in.rdbuf();
            // The whole file is one text, so it yields at most one finding, and the excerpt is the
            // start of the file, not the surroundings of the match.
            check(text.str(), entry.path().filename().string());
        }
    EXPECT_TRUE(found.empty()) << "texts that name the other platform:\n" << found;
}
