// The typeface picker of texts: it loads the installed families once shown, chooses one, and
// follows the window's theme and the interface language.
#include "Tavlen/editor/widgets/TextFontPicker.h"
#include "Tavlen/media/text/TextFontCatalog.h"
#include "Tavlen/tests/media/text/TextTestSupport.h"

#include "model/project/Localized.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>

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
    // No checkmark for a family that is not installed.
    for (int i = 0; i < picker.list()->count(); ++i) EXPECT_FALSE(picker.list()->item(i)->text().contains(u'✓'));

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
