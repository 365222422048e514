// The user's own burn-in presets: saved, replaced, renamed and deleted, written to the settings
// after every change and read back by the next run; which preset a style "is".
#include "Tavlen/subtitles/StylePresetStore.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <nlohmann/json.hpp>

#include <QSettings>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

using namespace tavlen;
using namespace tavlen::testing;

namespace {

// Keeps the store's order, so comparing with a list checks the order of the presets as well as
// their names.
std::vector<std::string> names(const StylePresetStore& store) {
    std::vector<std::string> out;
    for (const BurnInStyle& p : store.customPresets()) out.push_back(p.name);
    return out;
}

// Differs from the default style in size and colour as well as font, because the font alone does
// not make another look when a style is matched to a preset.
BurnInStyle bigYellow() {
    BurnInStyle s = BurnInStyle::defaultStyle();
    s.fontSize = 72;
    s.fillColor = SubtitleColor::yellow;
    s.fontName = "Noto Sans";
    return s;
}

// Every test gets its own folder and settings file. open() builds a new store on that file, which
// stands for the next run of the program, while stored() and store() reach the same key through
// QSettings directly, so a test can check or plant the raw bytes without the store taking part.
class StylePresets : public ::testing::Test {
protected:
    void SetUp() override { ensureApplication(); }

    QString ini() const { return QString::fromStdString((folder / "settings.ini").string()); }
    std::unique_ptr<StylePresetStore> open() const { return std::make_unique<StylePresetStore>(ini()); }
    QByteArray stored() const { return QSettings(ini(), QSettings::IniFormat).value("burnInCustomPresets").toByteArray(); }
    void store(const QByteArray& data) const {
        QSettings s(ini(), QSettings::IniFormat);
        s.setValue("burnInCustomPresets", data);
        s.sync();
    }

    TempFolder folder;
};

// Runs jq on the stored array and gives its output.
std::string jq(const QByteArray& data, const std::string& filter, const std::filesystem::path& scratch) {
    const std::filesystem::path file = scratch / "presets.json";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before jq opens it.
    std::ofstream(file, std::ios::binary) << data.toStdString();
    // The filter and the path stand in single quotes for the shell, so neither may contain one.
    const std::string command = "jq -c '" + filter + "' '" + file.string() + "'";
    std::string out;
    // If the pipe cannot be opened the result stays empty, and the caller's comparison fails.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        ::pclose(pipe);
    }
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

TEST_F(StylePresets, SavedRenamedAndDeletedPresetsAreReadBack) {
    ORVIK_REQUIRE_TOOL("jq");
    {
        // This store is gone by the end of the block, so what is read afterwards can only come
        // from the settings.
        auto presets = open();
        EXPECT_TRUE(presets->customPresets().empty());
        presets->save(bigYellow(), "Big yellow");
        BurnInStyle bar = BurnInStyle::builtInPresets()[4];
        bar.fontName = "DejaVu Sans";
        presets->save(bar, "Bar");
        // Renaming is saving the same look under the new name and deleting the old one, which
        // is the first preset of that look.
        presets->save(bigYellow(), "Large yellow");
        // The list is now "Big yellow", "Bar", "Large yellow", and the first and last share a
        // look. Picking the earlier one matters: picking the later would delete the new name and
        // undo the renaming.
        const auto old = presetToDelete(bigYellow(), presets->customPresets());
        ASSERT_TRUE(old);
        EXPECT_EQ(old->name, "Big yellow");
        presets->deletePreset(*old);
        EXPECT_EQ(names(*presets), (std::vector<std::string>{"Bar", "Large yellow"}));
    }
    const QByteArray data = stored();
    EXPECT_FALSE(data.contains('\n')) << "written compactly";
    EXPECT_EQ(jq(data, "[.[].name]", folder.path()), R"(["Bar","Large yellow"])");
    // "Bar" began as a copy of a built-in preset, yet it is stored as the user's own.
    EXPECT_EQ(jq(data, "[.[].isBuiltIn]", folder.path()), "[false,false]");
    // The number of fields written for a preset; adding or removing one in the JSON form changes
    // it.
    EXPECT_EQ(jq(data, ".[0] | keys | length", folder.path()), "18");
    EXPECT_EQ(jq(data, ".[1].fontName", folder.path()), R"("Noto Sans")");

    auto again = open();
    EXPECT_EQ(names(*again), (std::vector<std::string>{"Bar", "Large yellow"}));
    EXPECT_EQ(again->customPresets()[0].fontName, "DejaVu Sans");
    EXPECT_TRUE(looksEqual(again->customPresets()[1], bigYellow()));
    again->deletePreset(again->customPresets()[0]);
    // The list has shrunk by one, so index 0 is now the preset that was second.
    again->deletePreset(again->customPresets()[0]);
    EXPECT_EQ(stored(), QByteArray("[]")) << "the last one deleted leaves an empty array";
}

TEST_F(StylePresets, SavingUnderAnExistingNameReplacesItInPlace) {
    auto presets = open();
    presets->save(BurnInStyle::defaultStyle(), "One");
    presets->save(BurnInStyle::defaultStyle(), "Two");
    // Copied before the next save, which must change the look but leave the id and the position
    // alone.
    const platform::Uuid id = presets->customPresets()[0].id;
    presets->save(bigYellow(), "One");
    EXPECT_EQ(names(*presets), (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(presets->customPresets()[0].id, id);
    EXPECT_EQ(presets->customPresets()[0].fontName, "Noto Sans") << "new look and font";
    EXPECT_TRUE(looksEqual(presets->customPresets()[0], bigYellow()));

    presets->save(bigYellow(), "one");
    EXPECT_EQ(names(*presets), (std::vector<std::string>{"One", "Two", "one"})) << "letter case counts";
    presets->save(bigYellow(), "Caf\u00e9");
    // The first spelling has one code point for the accented letter, this one an e followed by a
    // combining accent. It therefore replaces the fourth preset instead of adding a fifth, as the
    // default look at index 3 confirms.
    presets->save(BurnInStyle::defaultStyle(), "Cafe\u0301");
    EXPECT_EQ(presets->customPresets().size(), 4u) << "canonically equal names are one name";
    EXPECT_TRUE(looksEqual(presets->customPresets()[3], BurnInStyle::defaultStyle()));
}

TEST_F(StylePresets, OneMalformedElementLosesOnlyItself) {
    BurnInStyle good = bigYellow();
    good.name = "Good";
    good.id = platform::Uuid::random();
    nlohmann::ordered_json noLineSpacing = good.toJson();
    noLineSpacing.erase("lineSpacing");
    noLineSpacing["name"] = "Old";
    nlohmann::ordered_json broken = good.toJson();
    broken.erase("fontSize");
    broken["name"] = "Broken";
    nlohmann::ordered_json wrongKind = good.toJson();
    wrongKind["bold"] = "yes";
    // Four objects in braces make a JSON array. The second lacks a required field and the fourth
    // has a string where a boolean belongs, so those two are unreadable; the third lacks only a
    // field that has a fallback.
    const nlohmann::ordered_json array = {good.toJson(), broken, noLineSpacing, wrongKind};
    store(QByteArray::fromStdString(array.dump()));

    auto presets = open();
    EXPECT_EQ(names(*presets), (std::vector<std::string>{"Good", "Old"}));
    EXPECT_DOUBLE_EQ(presets->customPresets()[1].lineSpacing, 1) << "a missing line spacing reads as 1";
    EXPECT_EQ(presets->unreadableCount(), 2u);

    // A change writes the readable list and keeps the two it could not read, as they were.
    presets->save(BurnInStyle::defaultStyle(), "New");
    const auto written = nlohmann::ordered_json::parse(stored().toStdString());
    // Three readable presets come first, then the two unreadable elements in their old order,
    // moved from positions 1 and 3 to 3 and 4.
    ASSERT_EQ(written.size(), 5u);
    EXPECT_EQ(written[2]["name"], "New");
    EXPECT_EQ(written[3], broken);
    EXPECT_EQ(written[4], wrongKind);
    EXPECT_EQ(names(*open()), (std::vector<std::string>{"Good", "Old", "New"}));
}

TEST_F(StylePresets, DataThatIsNoListIsSetAsideBeforeItIsOverwritten) {
    // One value does not parse at all; the other is valid JSON but an object instead of an array.
    for (const QByteArray& data : {QByteArray("not json"), QByteArray(R"({"name":"x"})")}) {
        store(data);
        auto presets = open();
        EXPECT_TRUE(presets->customPresets().empty());
        EXPECT_EQ(stored(), data) << "untouched until a change";
        presets->save(BurnInStyle::defaultStyle(), "Mine");
        // The first save puts its list under the usual key, so the old bytes must be found
        // unchanged under this second one.
        EXPECT_EQ(QSettings(ini(), QSettings::IniFormat).value("burnInCustomPresetsUnreadable").toByteArray(), data);
        EXPECT_EQ(names(*open()), (std::vector<std::string>{"Mine"}));
        // Both rounds share one settings file; without clearing it, values left by the first could
        // be mistaken for results of the second.
        QSettings(ini(), QSettings::IniFormat).clear();
    }
}

TEST_F(StylePresets, WhichPresetAStyleIs) {
    const BurnInStyle& white = BurnInStyle::builtInPresets()[0];
    std::vector<BurnInStyle> custom;
    {
        auto presets = open();
        presets->save(white, "White text, black outline");  // a built-in name
        presets->save(bigYellow(), "Mine");
        presets->save(bigYellow(), "Mine again");
        // Copied out because the store ends with this block.
        custom = presets->customPresets();
    }
    BurnInStyle otherFont = white;
    otherFont.fontName = "Something Else";
    BurnInStyle unknown = white;
    // One changed field is enough for the style to match no preset.
    unknown.marginVertical = 61;
    BurnInStyle yellowOtherFont = bigYellow();
    yellowOtherFont.fontName = "DejaVu Serif";
    struct Case {
        const char* name;
        BurnInStyle style;
        std::string title;
        // The name of the custom preset that deleting would remove, or nothing when none has the
        // look.
        std::optional<std::string> deletes;
    };
    const std::vector<Case> cases = {
        {"a built-in look: its name, though a custom preset matches and can be deleted", white,
         "White text, black outline", "White text, black outline"},
        {"the font takes no part", otherFont, "White text, black outline", "White text, black outline"},
        {"the earlier of two custom presets of one look", bigYellow(), "Mine", "Mine"},
        {"a custom preset with another font", yellowOtherFont, "Mine", "Mine"},
        {"no preset has the look", unknown, "Custom", std::nullopt},
    };
    for (const Case& c : cases) {
        // The title is looked up among the built-in presets as well as the custom list, and a
        // built-in match wins; the preset to delete comes from the custom list.
        EXPECT_EQ(currentPresetName(c.style, custom), c.title) << c.name;
        const auto target = presetToDelete(c.style, custom);
        EXPECT_EQ(target ? std::optional(target->name) : std::nullopt, c.deletes) << c.name;
        if (target) {
            // The name cannot settle this, since one custom preset carries a built-in name.
            EXPECT_FALSE(target->isBuiltIn) << c.name;
        }
    }
}

TEST_F(StylePresets, ApplyingAPresetAndTrimmingNames) {
    BurnInStyle current = BurnInStyle::defaultStyle();
    current.fontName = "Current Font";
    const BurnInStyle builtIn = BurnInStyle::builtInPresets()[2];
    // The id and the built-in flag come from the preset, and only the font from the current style.
    const BurnInStyle appliedBuiltIn = appliedPreset(current, builtIn);
    EXPECT_EQ(appliedBuiltIn.fontName, "Current Font") << "a built-in preset keeps the font";
    EXPECT_EQ(appliedBuiltIn.id, builtIn.id);
    EXPECT_TRUE(appliedBuiltIn.isBuiltIn);
    BurnInStyle custom = bigYellow();
    custom.name = "Mine";
    custom.isBuiltIn = false;  // as every saved preset
    EXPECT_EQ(appliedPreset(current, custom), custom) << "a custom preset brings its own font";

    struct Case {
        std::string typed, trimmed;
    };
    // Spaces, tabs, the ideographic space and the no-break space go from both ends, but line
    // breaks stay and so do spaces between words. A name of nothing but blanks becomes empty.
    const Case cases[] = {{"  Name\t", "Name"}, {"\u3000Name\u00a0", "Name"}, {" \t ", ""}, {"\nName\n", "\nName\n"},
                          {"Two words", "Two words"}};
    for (const Case& c : cases) EXPECT_EQ(trimmedPresetName(c.typed), c.trimmed) << c.typed;
}

}  // namespace
