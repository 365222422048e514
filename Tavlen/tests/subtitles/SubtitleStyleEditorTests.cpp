// The burn-in style editor: presets saved, applied and deleted from its controls, the number
// rows and their readouts, the background switch, the position grid and the margin guides.
#include "Tavlen/subtitles/SubtitleStyleEditor.h"

#include "Tavlen/editor/inspector/InspectorColorWell.h"
#include "model/project/Localized.h"
#include "Tavlen/editor/workspace/MarginGuideFlash.h"
#include "Tavlen/media/subtitles/FontCatalogStore.h"
#include "Tavlen/editor/widgets/FontPickerField.h"
#include "Tavlen/subtitles/LabeledSlider.h"
#include "Tavlen/subtitles/PositionGrid.h"
#include "Tavlen/subtitles/StylePresetStore.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/editor/ShotSupport.h"
#include "model/tests/project/ProjectTestSupport.h"

#include <nlohmann/json.hpp>

#include "Tavlen/editor/workspace/AppTheme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QImage>
#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>

using namespace tavlen;
using namespace tavlen::testing;

namespace {

// The editor works on the plain style member through a getter and a setter. A change made by a
// control lands in style at once, but the editor can't know of a change a test makes to style, so
// such a test calls refresh() afterwards. Fonts, presets and guides are declared before the
// editor, which refers to them, and so outlive it.
class StyleEditor : public ::testing::Test {
protected:
    void SetUp() override {
        ensureApplication();
        // Two fonts that differ in the flag: the picker shows its badge for the one with true and
        // none for the other.
        fonts = std::make_unique<FontCatalogStore>([] {
            return std::vector<SubtitleFont>{SubtitleFont{"Noto Sans CJK SC", "/a.ttc", true, {}},
                                             SubtitleFont{"DejaVu Sans", "/b.ttf", false, {}}};
        });
        // The presets live in a file of the temporary folder, so each test begins without custom
        // ones and the user's settings stay out of it.
        presets = std::make_unique<StylePresetStore>(QString::fromStdString((folder / "settings.ini").string()));
        editor = std::make_unique<SubtitleStyleEditor>(
            BurnInStyleBinding{[this] { return style; }, [this](const BurnInStyle& s) { style = s; }},
            *fonts, *presets, guides);
        editor->resize(360, 900);
    }

    // The label must name a slider the editor has at that moment, because the result is used
    // without a check. Some labels change with the style.
    std::string readout(const std::string& label) const {
        return editor->slider(label)->readoutText()->text().toStdString();
    }
    // Replaces the whole name in one go. setText() emits textChanged but not textEdited, which
    // real typing would emit as well.
    void type(const QString& text) {
        editor->presetNameField()->setText(text);
    }

    TempFolder folder;
    BurnInStyle style = BurnInStyle::defaultStyle();
    std::unique_ptr<FontCatalogStore> fonts;
    std::unique_ptr<StylePresetStore> presets;
    MarginGuideFlash guides;
    std::unique_ptr<SubtitleStyleEditor> editor;
};

// A name has to hold something besides white space. Both ways to save are tried: the button is
// disabled, and Return, which doesn't go through the button, must leave the field open with its
// text untouched.
TEST_F(StyleEditor, ANameOfSpacesSavesNothing) {
    editor->saveAsPresetButton()->click();
    ASSERT_TRUE(editor->isNamingPreset());
    type("   \t ");
    EXPECT_FALSE(editor->savePresetButton()->isEnabled());
    QTest::keyClick(editor->presetNameField(), Qt::Key_Return);
    EXPECT_TRUE(editor->isNamingPreset()) << "the field stays open";
    EXPECT_EQ(editor->presetNameField()->text(), "   \t ");
    EXPECT_TRUE(presets->customPresets().empty());

    // Cancelling also empties the field, so the next attempt doesn't begin with the refused name.
    editor->cancelPresetButton()->click();
    EXPECT_FALSE(editor->isNamingPreset());
    EXPECT_TRUE(editor->presetNameField()->text().isEmpty());
}

TEST_F(StyleEditor, SavingApplyingAndDeletingFromTheControls) {
    // A size of 90 matches no preset, so the editor calls the style "Custom" and offers nothing to
    // delete.
    style.fontSize = 90;
    editor->refresh();
    EXPECT_EQ(editor->currentPresetName(), "Custom");
    EXPECT_TRUE(editor->deletePresetButton()->isHidden());

    editor->saveAsPresetButton()->click();
    // The spaces around the name are dropped on saving, so "  Big  " is stored as "Big" and the
    // second save below hits the same preset.
    type("  Big  ");
    EXPECT_TRUE(editor->savePresetButton()->isEnabled());
    QTest::keyClick(editor->presetNameField(), Qt::Key_Return);
    EXPECT_FALSE(editor->isNamingPreset());
    ASSERT_EQ(presets->customPresets().size(), 1u);
    EXPECT_EQ(presets->customPresets()[0].name, "Big");
    EXPECT_EQ(editor->presetMenuButton()->text(), "Big");
    EXPECT_FALSE(editor->deletePresetButton()->isHidden());

    // Saving again under that name overwrites it and closes the field.
    style.fontSize = 100;
    // With 100 instead of 90 the style no longer equals the stored "Big", so the size read back
    // tells whether the second save replaced it.
    editor->refresh();
    editor->saveAsPresetButton()->click();
    type("Big");
    editor->savePresetButton()->click();
    ASSERT_EQ(presets->customPresets().size(), 1u);
    EXPECT_DOUBLE_EQ(presets->customPresets()[0].fontSize, 100);
    EXPECT_FALSE(editor->isNamingPreset());

    // The menu: the built-in presets, a divider, the custom ones.
    emit editor->presetMenu()->aboutToShow();
    // The signal is raised by hand to bring the menu up to date without opening a popup. The list
    // keeps pointers to the actions, and two of them are triggered further down, so the menu
    // mustn't be rebuilt before that.
    const QList<QAction*> items = editor->presetMenu()->actions();
    // Five built-in presets at 0 to 4, the divider at 5 and the one custom preset at 6 make seven.
    ASSERT_EQ(items.size(), 7);
    EXPECT_TRUE(items[5]->isSeparator());
    EXPECT_EQ(items[6]->text(), "Big");
    EXPECT_EQ(items[0]->text(), "White text, black outline");

    // A built-in preset keeps the font; the custom one brings its own.
    style.fontName = "Font A";
    editor->refresh();
    items[2]->trigger();
    EXPECT_EQ(style.id, BurnInStyle::builtInPresets()[2].id);
    EXPECT_EQ(style.fontName, "Font A");
    EXPECT_EQ(editor->presetMenuButton()->text(), "Yellow text, black outline");
    items[6]->trigger();
    EXPECT_EQ(style.fontName, presets->customPresets()[0].fontName);

    // Only the font changed: still that preset, still deletable.
    style.fontName = "Font B";
    editor->refresh();
    // A style is matched to a preset without regard to its font; otherwise "Font B" would turn the
    // name into "Custom" and hide the delete button.
    EXPECT_EQ(editor->currentPresetName(), "Big");
    EXPECT_FALSE(editor->deletePresetButton()->isHidden());
    // Deleting leaves the style itself alone. With "Big" gone no preset matches it any more, so
    // the name falls back to "Custom".
    editor->deletePresetButton()->click();
    EXPECT_TRUE(presets->customPresets().empty()) << "deleted at once, without asking";
    EXPECT_EQ(editor->currentPresetName(), "Custom");
    EXPECT_TRUE(editor->deletePresetButton()->isHidden());
}

TEST_F(StyleEditor, TheSubtitleFontPickerWritesTheFontName) {
    fonts->loadIfNeeded();
    // The font list arrives asynchronously, so the picker is used only after loading has ended.
    ASSERT_TRUE(waitUntil([&] { return !fonts->isLoading(); }));
    style.fontName = "DejaVu Sans";
    editor->refresh();
    // A copy of the whole style, so that the comparison at the end catches a change to any field,
    // not just the font.
    const BurnInStyle before = style;
    FontPickerField* picker = editor->fontPicker();
    EXPECT_EQ(picker->fontName(), "DejaVu Sans");
    EXPECT_FALSE(picker->showsBadge());
    editor->show();
    picker->button()->click();
    ASSERT_TRUE(picker->browser());
    // Lower case on purpose: "cjk" has to find "Noto Sans CJK SC".
    picker->browser()->searchField()->setText("cjk");
    QListWidget* list = picker->browser()->list();
    ASSERT_EQ(list->count(), 2) << "one section header and the one match";
    // Row 0 is the section header. Making the match current is enough to write the font, with no
    // click or Return.
    list->setCurrentRow(1);
    EXPECT_EQ(style.fontName, "Noto Sans CJK SC") << "written at once, before the popup closes";
    EXPECT_TRUE(picker->showsBadge());
    BurnInStyle expected = before;
    expected.fontName = "Noto Sans CJK SC";
    EXPECT_EQ(style, expected) << "the picker changes nothing but the font";
    // Closes the popup while the picker that opened it still exists.
    picker->setPresented(false);
}

// Edits through three kinds of control must leave the style's identity alone, even though its look
// no longer matches the default.
TEST_F(StyleEditor, TheControlsNeverWriteIdNameOrBuiltIn) {
    editor->boldToggle()->click();
    editor->positionGrid()->cell(SubtitlePosition::topLeft)->click();
    // The slider counts in steps, not in points: position 10 stands for 20 + 10 × 1 = 30.
    editor->slider("Font size")->slider()->setValue(10);
    EXPECT_EQ(style.id, BurnInStyle::defaultStyle().id);
    EXPECT_EQ(style.name, BurnInStyle::defaultStyle().name);
    EXPECT_EQ(style.isBuiltIn, BurnInStyle::defaultStyle().isBuiltIn);
    EXPECT_EQ(style.bold, !BurnInStyle::defaultStyle().bold);
    EXPECT_EQ(style.position, SubtitlePosition::topLeft);
    EXPECT_DOUBLE_EQ(style.fontSize, 30) << "ten steps of 1 from 20";
}

// Each case stores a value directly, refreshes, and compares the text beside the slider. 48.7 has
// to read "48", where rounding would give "49", and NaN gets a dash because it has no whole number
// to show.
TEST_F(StyleEditor, ReadoutsShowTheStoredValue) {
    struct Case {
        const char* name;
        std::function<void(BurnInStyle&)> set;
        const char* label;
        std::string readout;
    };
    const std::vector<Case> cases = {
        {"a size from outside the editor, fraction dropped", [](BurnInStyle& s) { s.fontSize = 48.7; }, "Font size", "48"},
        {"a size no whole number shows", [](BurnInStyle& s) { s.fontSize = std::nan(""); }, "Font size", "–"},
        {"letter spacing", [](BurnInStyle& s) { s.letterSpacing = -1.5; }, "Letter spacing", "-1.5"},
        {"line spacing", [](BurnInStyle& s) { s.lineSpacing = 1.25; }, "Line spacing", "1.25×"},
        {"side margin", [](BurnInStyle& s) { s.marginHorizontal = 83; }, "Side margins", "83"},
    };
    for (const Case& c : cases) {
        // Starts each case from the default, so that a field set by one, such as the NaN size,
        // isn't carried into the next.
        style = BurnInStyle::defaultStyle();
        c.set(style);
        editor->refresh();
        EXPECT_EQ(readout(c.label), c.readout) << c.name;
    }
    // 48.7 lies between two slider positions. If moving the slider on refresh were taken for an
    // edit, the stored size would become a whole number.
    style.fontSize = 48.7;
    editor->refresh();
    EXPECT_DOUBLE_EQ(style.fontSize, 48.7) << "showing a value writes nothing back";
}

// Bar padding and outline width are two sliders over one field, outlineWidth. Switching the border
// style swaps the visible controls and leaves that number, so a value set as padding turns up
// again as the outline's width.
TEST_F(StyleEditor, TheBackgroundSwitchKeepsTheHiddenFields) {
    // Shown because isVisible() on the two groups of controls is false while the editor is hidden.
    editor->show();
    editor->solidBarSegment()->click();
    EXPECT_EQ(style.borderStyle, SubtitleBorderStyle::box);
    EXPECT_TRUE(editor->barControls()->isVisible());
    EXPECT_FALSE(editor->outlineControls()->isVisible());
    QSlider* padding = editor->slider("Bar padding")->slider();
    padding->setValue(32);  // 32 steps of 0.5
    EXPECT_DOUBLE_EQ(style.outlineWidth, 16);
    editor->outlineSegment()->click();
    EXPECT_EQ(style.borderStyle, SubtitleBorderStyle::outline);
    EXPECT_DOUBLE_EQ(style.outlineWidth, 16) << "switching only changes which controls show";
    EXPECT_EQ(readout("Outline width"), "16.0");
    QSlider* width = editor->slider("Outline width")->slider();
    // The readout gives the stored 16, while a QSlider can't go beyond its maximum. Resting at the
    // end mustn't write a smaller width back.
    EXPECT_EQ(width->value(), width->maximum()) << "the slider sits at its end";
}

// Follows the vertical margin through three kinds of change: a key press, a held slider and a new
// position. It also checks when the guides show and when their hiding is scheduled.
TEST_F(StyleEditor, MarginsMoveInStepsAndFlashTheGuides) {
    style.marginVertical = 62;  // from a preset or the host: kept until its slider moves
    editor->refresh();
    EXPECT_EQ(readout("Distance from edge"), "62");
    EXPECT_EQ(style.marginVertical, 62);
    QSlider* vertical = editor->slider("Distance from edge")->slider();
    vertical->setFocus();
    // From 62 one step to the right goes to the next multiple of five, 65, and not to 67.
    QTest::keyClick(vertical, Qt::Key_Right);
    EXPECT_EQ(style.marginVertical % 5, 0);
    EXPECT_EQ(style.marginVertical, 65);
    EXPECT_TRUE(guides.isVisible()) << "a change without holding the slider shows the guides";
    EXPECT_TRUE(guides.hidePending());
    // Waits for the real timer, so this test takes seconds. It also makes sure that the guides are
    // gone before the drag brings them back.
    ASSERT_TRUE(waitUntil([&] { return !guides.isVisible(); })) << "and they go 3 s later";

    // Pressing and releasing are imitated by their signals. A bare setValue() would count as a
    // change without holding and start the hiding at once.
    emit vertical->sliderPressed();
    EXPECT_TRUE(guides.isDragging());
    vertical->setValue(vertical->value() + 2);
    EXPECT_TRUE(guides.isVisible());
    EXPECT_FALSE(guides.hidePending()) << "held: they stay";
    emit vertical->sliderReleased();
    EXPECT_FALSE(guides.isDragging());
    // The countdown starts with the release, not with the last movement.
    EXPECT_TRUE(guides.hidePending());

    // The vertical margin's label follows the row of the position; the margin stays.
    const std::int64_t margin = style.marginVertical;
    // With a position in the middle row the same slider answers to "Vertical offset" instead of
    // "Distance from edge". Looking it up by the new label shows that the change has taken place.
    editor->positionGrid()->cell(SubtitlePosition::middleRight)->click();
    EXPECT_EQ(editor->slider("Vertical offset")->labelKey(), "Vertical offset");
    EXPECT_EQ(style.marginVertical, margin);
    EXPECT_FALSE(guides.isDragging());
}

// The preset menu's button names the preset at its leading edge and ends in the menu symbol, in
// every theme.
TEST_F(StyleEditor, ThePresetMenuNamesThePresetAtItsLeadingEdge) {
    // Judged from the drawn pixels: the button is painted into an image, the columns that carry
    // ink are collected, and their first, last and middle ones tell where the name and the symbol
    // stand.
    for (const AppTheme theme : {AppTheme::forest, AppTheme::classic}) {
        SCOPED_TRACE(std::string(AppThemes::rawValue(theme)));
        editor->setPalette(AppThemes::palette(theme, QApplication::palette()));
        editor->show();
        QToolButton* button = editor->presetMenuButton();
        // A short name on a wide button leaves room between the two, so that centred text would
        // show up in the middle third.
        button->setText(QStringLiteral("Big"));
        button->resize(300, button->sizeHint().height());
        const QImage shot = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The pixel at the centre stands for the background, which suits a button that has nothing
        // drawn in its middle.
        const QColor ground(shot.pixel(shot.width() / 2, shot.height() / 2));
        // Columns that carry ink, between the button's edges.
        std::vector<int> inked;
        // Three pixels on each side are left out so that the frame isn't taken for ink. A column
        // is entered once, at its first contrasting pixel, and in rising order, so front() and
        // back() are the outermost ones.
        for (int x = 3; x < shot.width() - 3; ++x)
            for (int y = 3; y < shot.height() - 3; ++y)
                if (AppThemes::contrastRatio(QColor(shot.pixel(x, y)), ground) >= AppThemes::kLineContrast) {
                    inked.push_back(x);
                    break;
                }
        ASSERT_FALSE(inked.empty());
        EXPECT_LE(inked.front(), 16) << "the name starts at the leading edge";
        EXPECT_GE(inked.back(), shot.width() - 16) << "the menu symbol at the trailing edge";
        // For a width of 300 this counts the inked columns from 101 to 199.
        const auto middle = std::count_if(inked.begin(), inked.end(),
                                          [&](int x) { return x > shot.width() / 3 && x < 2 * shot.width() / 3; });
        EXPECT_EQ(middle, 0) << "nothing centred";
    }
}

TEST_F(StyleEditor, PositionCellsAreNamed) {
    const auto rows = PositionGrid::standardRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0][0], SubtitlePosition::topLeft);
    EXPECT_EQ(rows[2][2], SubtitlePosition::bottomRight);
    EXPECT_EQ(PositionGrid::title(SubtitlePosition::middleCenter), "Centre");
    EXPECT_EQ(PositionGrid::title(SubtitlePosition::bottomCenter), "Bottom centre");
    // The editor starts on the default style, so the checked cell is that style's position.
    EXPECT_TRUE(editor->positionGrid()->cell(SubtitlePosition::bottomCenter)->isChecked());
    EXPECT_FALSE(editor->positionGrid()->cell(SubtitlePosition::topCenter)->isChecked());
}

// The editor on screen with two custom presets, in English and in Chinese.
TEST_F(StyleEditor, OnScreenInTwoLanguages) {
    const std::filesystem::path shots = shotFolder("orvik-style-editor-shots");
    // The translation file is read from the source tree, which makes the expected button text the
    // file's own entry and not a copy kept here.
    std::ifstream in(std::filesystem::path(ORVIK_SOURCE_DIR) / "resources" / "translations" / "zh-Hans.json");
    const nlohmann::json chinese = nlohmann::json::parse(in);
    presets->save(BurnInStyle::builtInPresets()[4], "Bar for interviews");
    style = BurnInStyle::defaultStyle();
    style.fontSize = 64;
    // Saves the very style the editor is bound to, so after the refresh the menu button reads
    // "Large".
    presets->save(style, "Large");
    editor->refresh();
    editor->show();
    for (const char* language : {"en", "zh-Hans"}) {
        // The lookup is installed for the second round alone; the first shows the English keys. A
        // key without an entry in the file is returned as it is.
        if (std::string(language) == "zh-Hans")
            setLocalizedLookup([&](std::string_view english) {
                const std::string key(english);
                return chinese.contains(key) ? chinese[key].get<std::string>() : key;
            });
        // No QTranslator is installed here, so Qt doesn't announce a new language by itself. The
        // event is sent by hand to the editor and the widgets below it, and the refresh then sets
        // the texts that depend on the style.
        QEvent change(QEvent::LanguageChange);
        QApplication::sendEvent(editor.get(), &change);
        for (QWidget* child : editor->findChildren<QWidget*>()) QApplication::sendEvent(child, &change);
        editor->refresh();
        QApplication::processEvents();
        const QImage shot = editor->grab().toImage();
        EXPECT_TRUE(shot.save(QString::fromStdString((shots / ("style-editor-" + std::string(language) + ".png")).string())));
        if (std::string(language) == "zh-Hans") {
            EXPECT_EQ(editor->presetMenuButton()->text().toStdString(), "Large") << "a custom name as typed";
            EXPECT_EQ(editor->saveAsPresetButton()->text().toStdString(), chinese["Save as preset"].get<std::string>());
        }
    }
    // The lookup is global and holds a reference to the local JSON, so it has to be taken out
    // before this function returns and other tests ask for texts.
    setLocalizedLookup({});
}

}  // namespace

TEST_F(StyleEditor, AColourIsWrittenAsItIsPicked) {
    editor->show();
    // Found by its object name, so the well's name is part of what this test relies on.
    auto* well = editor->findChild<InspectorColorWell*>("Text");
    ASSERT_TRUE(well);
    well->click();
    ASSERT_TRUE(well->dialog());
    // Setting the dialog's current colour stands for a pick in progress: nothing is accepted yet,
    // but the style must already have it.
    well->dialog()->setCurrentColor(QColor::fromRgbF(1, 0, 0, 0.5f));
    EXPECT_DOUBLE_EQ(style.fillColor.red, 1) << "written before OK";
    EXPECT_DOUBLE_EQ(style.fillColor.green, 0);
    // QColor keeps its channels as integers, so one half doesn't come back exactly, while 0 and 1
    // do.
    EXPECT_NEAR(style.fillColor.opacity, 0.5, 0.01);
    well->dialog()->setCurrentColor(QColor::fromRgbF(0, 0, 1, 1));
    EXPECT_DOUBLE_EQ(style.fillColor.blue, 1) << "every change is written";
    // Closing by Cancel doesn't bring back the colour from before the dialog: blue stays 1 and red
    // 0.
    well->dialog()->reject();
    EXPECT_DOUBLE_EQ(style.fillColor.blue, 1) << "Cancel keeps the last colour written";
    EXPECT_DOUBLE_EQ(style.fillColor.red, 0);
}
