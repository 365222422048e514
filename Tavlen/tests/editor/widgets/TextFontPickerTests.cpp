// The typeface picker of texts: it loads the installed families once shown, chooses one, and
// follows the window's theme and the interface language.
#include "Tavlen/editor/widgets/PopupPlacement.h"
#include "Tavlen/editor/widgets/TextFontPicker.h"
#include "Tavlen/media/text/TextFontCatalog.h"
#include "Tavlen/tests/media/text/TextTestSupport.h"

#include "model/project/Localized.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

using namespace tavlen;

namespace {

class TextFontPickerTest : public ::testing::Test {
protected:
    void SetUp() override { texttest::app(); }
};

// Runs the event loop until `done` holds (the background build posts its result).
template <class Done>
bool waitFor(Done done) {
    for (int i = 0; i < 500 && !done(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

}  // namespace

TEST_F(TextFontPickerTest, PickerLoadsOnceShownAndChoosesAFamily) {
    TextFontCatalogStore& store = TextFontCatalogStore::shared();
    TextFontPicker picker(store);
    picker.setFontName("No Such Face");
    picker.resize(320, 30);
    QString chosen;
    QObject::connect(&picker, &TextFontPicker::fontNameChanged, [&](const QString& n) { chosen = n; });
    picker.show();
    picker.button()->click();
    EXPECT_TRUE(picker.isPresented());
    EXPECT_TRUE(waitFor([&] { return !store.isLoading(); }));
    EXPECT_FALSE(picker.progress()->isVisible());
    ASSERT_GT(picker.list()->count(), 2);
    EXPECT_EQ(picker.list()->item(0)->text(), "Chinese");
    // A family that is not installed keeps its name in the button, and no row is checked.
    EXPECT_TRUE(picker.button()->text().startsWith("No Such Face  ")) << picker.button()->text().toStdString();
    for (int i = 0; i < picker.list()->count(); ++i)
        EXPECT_FALSE(picker.list()->item(i)->text().contains(u'✓')) << picker.list()->item(i)->text().toStdString();

    picker.searchField()->setText("dejavu");
    EXPECT_EQ(picker.list()->item(0)->text(), "Other");
    picker.searchField()->setText("nothing matches this");
    EXPECT_EQ(picker.list()->count(), 0);
    picker.searchField()->setText("DejaVu Sans Mono");
    ASSERT_EQ(picker.list()->count(), 2);
    emit picker.list()->itemClicked(picker.list()->item(1));
    EXPECT_EQ(chosen, "DejaVu Sans Mono");
    EXPECT_FALSE(picker.isPresented());
    picker.setPresented(true);
    EXPECT_TRUE(picker.list()->item(1)->text().endsWith(u'✓'));

    if (const char* dir = std::getenv("TAVLEN_TEXT_LOOK_DIR")) {
        std::filesystem::create_directories(dir);
        picker.searchField()->clear();
        picker.grab().save(QString(dir) + "/picker.png");
        picker.popup()->grab().save(QString(dir) + "/picker-popup.png");
    }
    picker.setPresented(false);
}

TEST_F(TextFontPickerTest, EscapeClosesThePopup) {
    TextFontPicker picker(TextFontCatalogStore::shared());
    picker.show();
    picker.button()->click();
    ASSERT_TRUE(picker.isPresented());
    QTest::keyClick(picker.searchField(), Qt::Key_Escape);
    EXPECT_FALSE(picker.isPresented());
    EXPECT_FALSE(picker.popup()->isVisible());
}

// The default typeface of a text (a family of another system) is not installed here: the button
// names it as the text's style does, drawn in the face fontconfig falls back to.
TEST_F(TextFontPickerTest, AFamilyThatIsNotInstalledKeepsItsName) {
    TextFontPicker picker(TextFontCatalogStore::shared());
    picker.setFontName("PingFang SC");
    EXPECT_EQ(picker.fontName(), "PingFang SC");
    EXPECT_TRUE(picker.button()->text().startsWith("PingFang SC")) << picker.button()->text().toStdString();
}

// The button names the family whole wherever the row leaves it room, and shortens it in the
// middle only where the row is too narrow for it.
TEST_F(TextFontPickerTest, ALongNameIsWholeWhereTheRowHasRoomAndElidedWhereItHasNot) {
    const QString name = "Orvik Specimen Condensed Extra Light Italic Display";
    struct Row {
        int width;
        bool whole;
    };
    for (const Row row : {Row{900, true}, Row{600, true}, Row{200, false}}) {
        TextFontPicker picker(TextFontCatalogStore::shared());
        picker.setFontName(name);
        picker.resize(row.width, 30);
        picker.show();
        QCoreApplication::processEvents();
        const QString shown = picker.button()->text();
        SCOPED_TRACE(row.width);
        EXPECT_EQ(shown.startsWith(name + "  "), row.whole) << shown.toStdString();
        EXPECT_EQ(shown.contains(QChar(0x2026)), !row.whole) << shown.toStdString();
        EXPECT_LE(picker.button()->geometry().right(), picker.width());
    }
}

// The popup opens under the button with its leading edge on the button's, and stays wholly on
// the screen: moved in from the right edge, and above the button when there is no room below.
TEST(TextFontPickerPlacement, ThePopupStaysOnTheScreen) {
    const QRect screen(0, 0, 1600, 900);
    const QSize popup(262, 360);
    struct Row {
        const char* where;
        QRect button;
        QPoint expected;
    } rows[] = {
        {"room below and to the right", QRect(100, 100, 180, 24), QPoint(100, 124)},
        {"near the right edge", QRect(1500, 100, 90, 24), QPoint(1600 - 262, 124)},
        {"near the bottom", QRect(100, 700, 180, 24), QPoint(100, 700 - 360)},
        {"near the bottom right corner", QRect(1450, 800, 140, 24), QPoint(1600 - 262, 800 - 360)},
        {"left of the screen", QRect(-40, 100, 180, 24), QPoint(0, 124)},
    };
    for (const Row& row : rows) {
        const QPoint at = PopupPlacement::place(row.button, popup, screen, PopupPlacement::Side::below).at;
        EXPECT_EQ(at, row.expected) << row.where;
        EXPECT_TRUE(screen.contains(QRect(at, popup))) << row.where;
    }
    // A screen too low for the popup either way: it keeps its top on the screen.
    EXPECT_EQ(PopupPlacement::place(QRect(100, 100, 180, 24), popup, QRect(0, 0, 800, 300), PopupPlacement::Side::below)
                  .at.y(),
              0);
}

TEST_F(TextFontPickerTest, PickerFollowsTheWindowsThemeAndTheInterfaceLanguage) {
    QWidget window;
    auto* picker = new TextFontPicker(TextFontCatalogStore::shared(), &window);
    auto caption = [&] { return picker->findChild<QLabel*>()->text(); };
    EXPECT_EQ(caption(), "Typeface");
    EXPECT_EQ(picker->searchField()->placeholderText(), "Search");

    // A theme is applied as a palette on the window; the popup, a window of its own, takes it too.
    QPalette themed = window.palette();
    themed.setColor(QPalette::Window, QColor(12, 34, 56));
    themed.setColor(QPalette::Base, QColor(65, 43, 21));
    window.setPalette(themed);
    EXPECT_EQ(picker->popup()->palette().color(QPalette::Window), QColor(12, 34, 56));
    EXPECT_EQ(picker->list()->palette().color(QPalette::Base), QColor(65, 43, 21));

    // A new interface language reaches the texts through the language-change event.
    setLocalizedLookup([](std::string_view english) { return "«" + std::string(english) + "»"; });
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(picker, &change);
    setLocalizedLookup({});
    EXPECT_EQ(caption(), "«Typeface»");
    EXPECT_EQ(picker->button()->toolTip(), "«Pick the typeface for this text»");
    EXPECT_EQ(picker->searchField()->placeholderText(), "«Search»");
}
