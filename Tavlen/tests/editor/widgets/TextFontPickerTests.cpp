// The typeface picker of texts: it loads the installed families once shown, chooses one, and
// follows the window's theme and the interface language.
#include "Tavlen/editor/widgets/TextFontPicker.h"
#include "Tavlen/media/text/TextFontCatalog.h"
#include "Tavlen/tests/media/text/TextTestSupport.h"

#include "model/project/Localized.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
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
    picker.setFontName("Not Installed Anywhere");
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
    // A family that is not installed is never named: the check mark is on the face that draws.
    const QString drawn = TextFontCatalogStore::drawnFamily("Not Installed Anywhere");
    EXPECT_NE(drawn, "Not Installed Anywhere");
    for (int i = 0; i < picker.list()->count(); ++i)
        EXPECT_EQ(picker.list()->item(i)->text().contains(u'✓'), picker.list()->item(i)->text().startsWith(drawn + "  "))
            << picker.list()->item(i)->text().toStdString();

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

// The default typeface of a text is absent on Linux: the picker names, and the text is drawn
// in, the face fontconfig matches for it (fc-match is the judge).
TEST_F(TextFontPickerTest, EscapeClosesThePopup) {
    TextFontPicker picker(TextFontCatalogStore::shared());
    picker.show();
    picker.button()->click();
    ASSERT_TRUE(picker.isPresented());
    QTest::keyClick(picker.searchField(), Qt::Key_Escape);
    EXPECT_FALSE(picker.isPresented());
    EXPECT_FALSE(picker.popup()->isVisible());
}

TEST_F(TextFontPickerTest, AnAbsentDefaultFaceShowsTheFaceThatDraws) {
    QProcess fcMatch;
    fcMatch.start("fc-match", {"-f", "%{family[0]}", "PingFang SC"});
    ASSERT_TRUE(fcMatch.waitForFinished(20000)) << "fc-match is needed";
    const QString judged = QString::fromUtf8(fcMatch.readAllStandardOutput()).trimmed();
    ASSERT_FALSE(judged.isEmpty());
    EXPECT_EQ(TextFontCatalogStore::drawnFamily("PingFang SC"), judged);
    EXPECT_EQ(TextFontCatalogStore::drawnFamily("DejaVu Sans Mono"), "DejaVu Sans Mono") << "an installed family is itself";
    TextFontPicker picker(TextFontCatalogStore::shared());
    picker.setFontName("PingFang SC");
    EXPECT_EQ(picker.fontName(), "PingFang SC") << "the text's own setting is kept";
    EXPECT_TRUE(picker.button()->text().startsWith(judged)) << picker.button()->text().toStdString();
    EXPECT_FALSE(picker.button()->text().contains("PingFang"));
    EXPECT_EQ(picker.button()->font().family(), judged);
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
