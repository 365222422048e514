// The typeface picker of the burn-in style editor: the button, the popup's sections, the
// search, the loading state and writing the family at every step of the arrow keys.
#include "Tavlen/editor/widgets/FontPickerField.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/tests/media/MediaTestApp.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <algorithm>

namespace tavlen {
namespace {

// Drives the font picker through its button, search field and list, and reads back the family it
// writes. Most tests give the store these three fonts in place of a scan, two that support Chinese
// and one that doesn't, so sections and counts are known beforehand. loaded() starts the store and
// waits for it; shown() and checkmarks() then turn the popup's list into values that can be
// compared. The final test uses the machine's own fonts and swaps the process-wide translation
// lookup, which it clears at the end.
std::vector<SubtitleFont> sample() {
    return {SubtitleFont{"Noto Sans CJK SC", "/a.ttc", true, {}}, SubtitleFont{"WenQuanYi Zen Hei", "/b.ttc", true, {}},
            SubtitleFont{"DejaVu Sans", "/c.ttf", false, {}}};
}

// The list's texts: section titles as they are, rows by their family.
std::vector<std::string> shown(QListWidget* list) {
    std::vector<std::string> out;
    for (int i = 0; i < list->count(); ++i) {
        // Font rows carry their family under this role and section titles carry none. The "# "
        // keeps a title from being taken for a family of the same name.
        const QVariant family = list->item(i)->data(Qt::UserRole + 1);
        out.push_back(family.isValid() ? family.toString().toStdString() : "# " + list->item(i)->text().toStdString());
    }
    return out;
}

// Titles have no FontRow as their widget, so the cast gives null and they are passed over. Each
// current row adds one.
int checkmarks(QListWidget* list) {
    int n = 0;
    for (int i = 0; i < list->count(); ++i)
        if (auto* row = qobject_cast<FontRow*>(list->itemWidget(list->item(i)))) n += row->isCurrent();
    return n;
}

class FontPicker : public ::testing::Test {
protected:
    void SetUp() override { mediatest::app(); }
    void loaded(FontCatalogStore& store) {
        store.loadIfNeeded();
        // Events are processed during the wait, so the store can report its result; the limit is 5
        // seconds.
        QTRY_VERIFY_WITH_TIMEOUT(!store.isLoading(), 5000);
    }
};

TEST_F(FontPicker, SectionsSearchAndCurrentFont) {
    FontCatalogStore store([] { return sample(); });
    loaded(store);
    FontPickerField field(store);
    field.setFontName("WenQuanYi Zen Hei");
    field.show();
    EXPECT_EQ(field.caption()->text(), "Typeface");
    // The chosen family is one of the two marked as supporting Chinese, hence the badge.
    EXPECT_TRUE(field.showsBadge());
    field.button()->click();
    ASSERT_TRUE(field.isPresented());
    FontBrowser* b = field.browser();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->size(), QSize(330, 400));
    EXPECT_EQ(shown(b->list()), (std::vector<std::string>{"# Supports Chinese", "Noto Sans CJK SC", "WenQuanYi Zen Hei",
                                                         "# Other fonts", "DejaVu Sans"}));
    EXPECT_EQ(checkmarks(b->list()), 1);
    // isVisibleTo asks about the button's own state within the browser, whether or not the popup
    // is really on screen.
    EXPECT_FALSE(b->clearButton()->isVisibleTo(b));
    // Only spaces: the whole catalogue, and the clear button since the query is not empty.
    QTest::keyClicks(b->searchField(), "   ");
    // Five entries are two section titles and three families.
    EXPECT_EQ(shown(b->list()).size(), 5u);
    EXPECT_TRUE(b->clearButton()->isVisibleTo(b));
    // The blanks around the word are ignored and so is case, so "zen" finds "WenQuanYi Zen Hei".
    // The section left without a match loses its title too.
    b->searchField()->setText(" zen\t");
    EXPECT_EQ(shown(b->list()), (std::vector<std::string>{"# Supports Chinese", "WenQuanYi Zen Hei"}));
    b->searchField()->setText("nothing like it");
    EXPECT_TRUE(shown(b->list()).empty());
    b->clearButton()->click();
    EXPECT_EQ(b->query(), "");
    EXPECT_EQ(shown(b->list()).size(), 5u);
    // The search starts empty each time the popup opens.
    b->searchField()->setText("dejavu");
    // Closed with "dejavu" still in the search field, so an empty query after reopening shows it
    // was reset. The browser is asked for again, as the old pointer may not outlive the popup.
    field.setPresented(false);
    field.setPresented(true);
    ASSERT_TRUE(field.browser());
    EXPECT_EQ(field.browser()->query(), "");
}

TEST_F(FontPicker, ArrowKeysWriteEveryVisitedFamily) {
    FontCatalogStore store([] { return sample(); });
    loaded(store);
    FontPickerField field(store);
    field.setFontName("Noto Sans CJK SC");
    field.show();
    field.setPresented(true);
    FontBrowser* b = field.browser();
    ASSERT_TRUE(b);
    // Created after the first family is set and the popup is open, so it records just what the
    // arrow keys write.
    QSignalSpy written(&field, &FontPickerField::fontNameChanged);
    // From the search field the arrows go to the list, past the section titles.
    QTest::keyClick(b->searchField(), Qt::Key_Down);
    QTest::keyClick(b->list(), Qt::Key_Down);
    // The first press moves from Noto Sans to WenQuanYi, the second steps over the "Other fonts"
    // title to DejaVu Sans. Each writes its family once.
    ASSERT_EQ(written.count(), 2);
    EXPECT_EQ(written.at(0).at(0).toString(), "WenQuanYi Zen Hei");
    EXPECT_EQ(written.at(1).at(0).toString(), "DejaVu Sans");
    EXPECT_EQ(field.fontName(), "DejaVu Sans");
    EXPECT_FALSE(field.showsBadge());
    EXPECT_TRUE(field.isPresented());  // the popup stays open
    // The mark has moved with the selection and not been added to the earlier row.
    EXPECT_EQ(checkmarks(b->list()), 1);
}

// In every theme the selected row's name reads on the selection colour, and Escape closes the
// popup from the search field and from the list.
TEST_F(FontPicker, TheSelectedRowReadsAndEscapeCloses) {
    FontCatalogStore store([] { return sample(); });
    loaded(store);
    for (const AppTheme theme : {AppTheme::forest, AppTheme::classic}) {
        SCOPED_TRACE(std::string(AppThemes::rawValue(theme)));
        FontPickerField field(store);
        field.setPalette(AppThemes::palette(theme, QApplication::palette()));
        field.setFontName("WenQuanYi Zen Hei");
        field.show();
        field.setPresented(true);
        FontBrowser* b = field.browser();
        ASSERT_TRUE(b);
        QListWidget* list = b->list();
        QListWidgetItem* current = list->currentItem();
        ASSERT_TRUE(current);
        ASSERT_TRUE(current->isSelected());
        // Lets pending layout and painting finish, since the pixels are read next.
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
        const QImage picture = list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        // The inset leaves out the row's outermost pixels, which could belong to a border and not
        // to the name.
        const QRect row = list->visualItemRect(current).adjusted(4, 2, -4, -2);
        // The ground is sampled near the row's right end, away from the 120 pixels on the left
        // where the name is looked for. It must be bare background for the ratios to mean
        // anything.
        const QColor ground(picture.pixel(row.right() - 2, row.center().y()));
        // 1 is the ratio of a colour to itself, the lowest there is. The strongest pixel counts
        // because the smoothed edges of letters have weaker in-between colours.
        double strongest = 1;
        for (int y = row.top(); y <= row.bottom(); ++y)
            for (int x = row.left(); x < row.left() + 120; ++x)
                strongest = std::max(strongest, AppThemes::contrastRatio(QColor(picture.pixel(x, y)), ground));
        EXPECT_GE(strongest, AppThemes::kTextContrast) << "the name on " << ground.name().toStdString();
        // The current family's check mark shows on the selection too.
        auto* fontRow = qobject_cast<FontRow*>(list->itemWidget(current));
        ASSERT_TRUE(fontRow);
        const QLabel* check = fontRow->findChild<QLabel*>(QStringLiteral("checkmark"));
        ASSERT_TRUE(check);
        // The label's position is mapped to the viewport because the picture was grabbed from
        // there.
        const QRect mark(check->mapTo(list->viewport(), QPoint(0, 0)), check->size());
        double markContrast = 1;
        for (int y = mark.top(); y <= mark.bottom(); ++y)
            for (int x = mark.left(); x <= mark.right(); ++x)
                if (picture.rect().contains(x, y))
                    markContrast = std::max(markContrast, AppThemes::contrastRatio(QColor(picture.pixel(x, y)), ground));
        // The mark is a symbol, so it is held to the limit for lines and not to the one for text.
        EXPECT_GE(markContrast, AppThemes::kLineContrast) << "the check mark on " << ground.name().toStdString();
        if (const QByteArray folder = qgetenv("TAVLEN_SHOTS"); !folder.isEmpty())
            b->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/font-picker-selected-") +
                           QString::fromLatin1(AppThemes::rawValue(theme).data()) + QStringLiteral(".png"));

        QTest::keyClick(b->searchField(), Qt::Key_Escape);
        EXPECT_FALSE(field.isPresented()) << "Escape in the search field";
        // Opened again for the second way of closing; the list needs the focus so that Escape is
        // tried from there.
        field.setPresented(true);
        ASSERT_TRUE(field.browser());
        field.browser()->list()->setFocus();
        QTest::keyClick(field.browser()->list(), Qt::Key_Escape);
        EXPECT_FALSE(field.isPresented()) << "Escape in the list";
    }
}

TEST_F(FontPicker, UnknownFontAndLoading) {
    FontCatalogStore store([] { return sample(); });
    // The store isn't loaded yet, which is the state the first half of this test is about.
    FontPickerField field(store);
    field.setFontName("No Such Face");
    field.show();
    EXPECT_FALSE(field.showsBadge());
    // Before any scan the popup shows the progress indicator; the search field works already.
    field.setPresented(true);
    FontBrowser* b = field.browser();
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->progress()->isVisibleTo(b));
    EXPECT_FALSE(b->list()->isVisibleTo(b));
    QTest::keyClicks(b->searchField(), "no");
    EXPECT_EQ(b->query(), "no");
    // Loading ends while the popup is open, so the browser has to swap the progress indicator for
    // the list by itself.
    loaded(store);
    EXPECT_FALSE(b->progress()->isVisibleTo(b));
    EXPECT_TRUE(b->list()->isVisibleTo(b));
    b->searchField()->clear();
    EXPECT_EQ(shown(b->list()).size(), 5u);
    // No entry matches "No Such Face", so no row may be marked as current.
    EXPECT_EQ(checkmarks(b->list()), 0);
    // Case is ignored: "SANS" finds Noto Sans CJK SC and DejaVu Sans. This counts fonts, without
    // section titles.
    EXPECT_EQ(FontBrowser::filtered(sample(), "SANS").size(), 2u);
}

}  // namespace
}  // namespace tavlen

#include "OrvikTestPaths.h"
#include "model/project/Localized.h"

#include <QDir>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <fstream>

namespace tavlen {
namespace {

// The popup over the installed fonts, searched for a CJK family and walked to it, grabbed in
// English and in Simplified Chinese to $TAVLEN_SHOTS (default: the temporary folder).
TEST_F(FontPicker, ShotsInTwoLanguages) {
    const QByteArray env = qgetenv("TAVLEN_SHOTS");
    // An unset variable and an empty one both lead to the temporary folder.
    const QString folder = env.isEmpty() ? QDir::tempPath() + "/orvik-font-picker" : QString::fromLocal8Bit(env);
    QDir().mkpath(folder);
    FontCatalogStore store;  // the real scan of this machine's fonts
    loaded(store);
    for (const char* language : {"en", "zh-Hans"}) {
        // Stays empty for English, so the lookup below returns each text unchanged.
        nlohmann::json texts = nlohmann::json::object();
        if (std::string(language) != "en")
            texts = nlohmann::json::parse(std::ifstream(std::string(orvik_source_dir()) + "/resources/translations/" +
                                                        language + ".json"));
        // Set before the field is created, so that its texts are made in this language. The lambda
        // holds its own copy of the table because it stays installed after this pass of the loop.
        setLocalizedLookup([texts](std::string_view english) {
            const auto it = texts.find(std::string(english));
            return it != texts.end() ? it->get<std::string>() : std::string(english);
        });
        FontPickerField field(store);
        field.setFontName("DejaVu Sans");
        field.resize(360, 40);
        field.show();
        field.setPresented(true);
        FontBrowser* b = field.browser();
        ASSERT_TRUE(b);
        // Needs an installed family with "CJK" in its name. Down then goes from the search field
        // to a match and writes it over DejaVu Sans.
        QTest::keyClicks(b->searchField(), "cjk");
        QTest::keyClick(b->searchField(), Qt::Key_Down);
        EXPECT_TRUE(field.fontName().contains("CJK")) << field.fontName().toStdString();
        EXPECT_TRUE(field.showsBadge());
        QApplication::processEvents();
        EXPECT_TRUE(b->grab().save(folder + "/font-picker-" + language + ".png"));
        EXPECT_TRUE(field.grab().save(folder + "/font-picker-field-" + language + ".png"));
        if (std::string(language) != "en") {
            // A key absent from the table gives an empty string here, so an untranslated caption
            // fails and doesn't pass as English.
            EXPECT_EQ(field.caption()->text().toStdString(), texts.value("Typeface", ""));
            EXPECT_EQ(b->hint()->text().toStdString(),
                      texts.value("Arrow keys walk the list — the preview follows as you go.", ""));
        }
    }
    // The lookup is shared by the process; clearing it keeps later tests from getting Chinese
    // texts.
    setLocalizedLookup({});
}

}  // namespace
}  // namespace tavlen
