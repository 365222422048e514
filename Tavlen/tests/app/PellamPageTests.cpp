// The Settings window's "Pellam" page over a real cloud account and spend store: the section is
// the page, leaving the page commits a typed limit, and each state a person meets (no key, an
// account with credits and a limit, every problem line, the key kept in a file) drawn in the
// real window. With TAVLEN_SHOTS set the pictures go there: on an X display the whole screen
// as `import -window root` takes it (so the window manager's frame shows), else the window.
#include "Tavlen/app/interface/AppLanguage.h"
#include "Tavlen/app/settings/SettingsWindowView.h"
#include "Tavlen/cloud/ui/PellamAccountRows.h"
#include "Tavlen/cloud/ui/PellamCreditLimitRow.h"
#include "Tavlen/cloud/ui/PellamLinkButton.h"
#include "Tavlen/cloud/ui/PellamProblemLine.h"
#include "Tavlen/cloud/ui/PellamSettingsSection.h"
#include "Tavlen/tests/app/AppTestSupport.h"
#include "Tavlen/tests/cloud/ui/PageTestSupport.h"
#include "platform/secret/SecretStore.h"

#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QAbstractButton>
#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

using namespace tavlen;
using namespace tavlen::testing;
using pagetest::PageRig;

namespace {

// The language store is shared by the whole process and tests here switch it to Spanish and
// Chinese, so it is put back to the system language on both sides of each test. TearDown also runs
// when an ASSERT has left the test early.
class PellamSettingsPage : public ::testing::Test {
protected:
    void SetUp() override {
        isolateSettings();
        AppLanguageStore::shared().setLanguage(AppLanguage::system);
    }
    void TearDown() override {
        AppLanguageStore::shared().setLanguage(AppLanguage::system);
        // Delivers the deleteLater calls still waiting, for whatever object, so that no widget of
        // one test lives on into the next.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

// Looks only inside the page in front, not the whole window, so a section found here is also proof
// that its page was chosen. Callers select Pellam first; with another page in front the result is
// null.
PellamSettingsSection* pellamSectionOf(SettingsWindowView& window) {
    auto* detail = window.findChild<QStackedWidget*>();
    return detail ? detail->currentWidget()->findChild<PellamSettingsSection*>() : nullptr;
}

TEST_F(PellamSettingsPage, IsTheSectionOverTheLaunchsAccount) {
    PageRig rig;
    rig.makeWithAnswer(pagetest::answerFor("ada@example.com", 12.5));
    // The window is handed pointers into the rig. The rig is declared first and so destroyed last,
    // an order each test here keeps.
    SettingsWindowView window(nullptr, {}, {rig.account.get(), &rig.spend});
    window.show();
    window.select(SettingsCategory::pellam);
    PellamSettingsSection* section = pellamSectionOf(window);
    // The lines below go through this pointer, so a missing section must end the test and not
    // merely be noted.
    ASSERT_NE(section, nullptr);
    EXPECT_TRUE(section->isVisible());
    EXPECT_EQ(section->accountRows()->balance()->text().toStdString(), "12.5");
    EXPECT_EQ(window.findChild<QLabel*>("pellam-unavailable"), nullptr);

    // A limit typed and never confirmed is kept when another page is chosen.
    QLineEdit* limit = section->accountRows()->limitRow()->field();
    ASSERT_TRUE(limit->isVisible());
    // setText sends no Return and no editingFinished, so nothing but the page change on the next
    // line can carry 321 into the store.
    limit->setText("321");
    window.select(SettingsCategory::general);
    EXPECT_EQ(rig.spend.dailyLimit(), 321);
    window.select(SettingsCategory::pellam);
    // The same field pointer is used after going away and back: the page has to keep its widgets,
    // not build them anew.
    limit->setText("40");
    window.close();
    // Read from the store, not from the field. It held 321 until here, so 40 can only have come
    // from the close.
    EXPECT_EQ(rig.spend.dailyLimit(), 40) << "closing the window commits too";
}

TEST_F(PellamSettingsPage, TheKeyEntryStartsEmptyEachTimeThePageIsShown) {
    PageRig rig;
    rig.make();
    SettingsWindowView window(nullptr, {}, {rig.account.get(), &rig.spend});
    window.show();
    // The rows are clicked, where the other tests call select(), so this covers the path a person
    // takes through the sidebar.
    QTest::mouseClick(window.row(SettingsCategory::pellam), Qt::LeftButton);
    PellamSettingsSection* section = pellamSectionOf(window);
    ASSERT_NE(section, nullptr);
    ASSERT_TRUE(section->keyField()->isVisible());
    struct Step {
        const char* what;
        SettingsCategory away;  // the row clicked before Pellam's again
        const char* typed;
        const char* shown;      // the key entry once Pellam's row is clicked
    };
    // The first step clicks Pellam's row twice without leaving, and what was typed must stay. The
    // other two really leave the page, and the entry must come back empty.
    const Step steps[] = {
        {"Pellam's row again, the page still showing", SettingsCategory::pellam, "pk_typed123", "pk_typed123"},
        {"after General", SettingsCategory::general, "pk_typed123", ""},
        {"after Connect AI", SettingsCategory::ai, "pk_another", ""},
    };
    for (const Step& step : steps) {
        // Each step types its own text first, so an entry left empty or full by the step before
        // cannot decide its result.
        section->keyField()->setText(step.typed);
        QTest::mouseClick(window.row(step.away), Qt::LeftButton);
        QTest::mouseClick(window.row(SettingsCategory::pellam), Qt::LeftButton);
        EXPECT_EQ(section->keyField()->text().toStdString(), step.shown) << step.what;
    }
}

TEST_F(PellamSettingsPage, SpeaksTheInterfaceLanguage) {
    PageRig rig;
    rig.make();
    SettingsWindowView window(nullptr, {}, {rig.account.get(), &rig.spend});
    window.show();
    window.select(SettingsCategory::pellam);
    PellamSettingsSection* section = pellamSectionOf(window);
    ASSERT_NE(section, nullptr);
    // The language changes after the section was built, and the button is read with no events run
    // in between: the text has to change in place, within the setLanguage call.
    AppLanguageStore::shared().setLanguage(AppLanguage::spanish);
    EXPECT_EQ(section->saveButton()->text().toStdString(), "Guardar clave");
    AppLanguageStore::shared().setLanguage(AppLanguage::simplifiedChinese);
    EXPECT_EQ(section->saveButton()->text().toStdString(), "保存密钥");
}

// One state of the page and what must show in it.
struct PellamPageShot {
    // Names the state in a failure's trace and also its picture, "no-key" giving no-key.png, so
    // two states with one name would overwrite each other's picture.
    const char* name;
    std::function<void(PageRig&)> prepare;  // before the account is made
    // prepare and act may be left empty and are then skipped. check is called without a test, and
    // an empty std::function throws, so each state needs one.
    std::function<void(PageRig&, PellamSettingsSection&)> act;  // with the page on screen
    std::function<void(PellamSettingsSection&)> check;
    bool pictured = false;  // the act took its own picture
};

// The ASSERT returns from this helper only. The state's check still runs afterwards, so a check
// that did not finish can be followed by further failures from the page.
void runPageCheck(PageRig& rig, bool userInitiated) {
    rig.account->check(userInitiated);
    ASSERT_TRUE(rig.finish());
}

void expectPageProblem(PellamSettingsSection& page, const std::string& text) {
    // isVisible() is true only when the parents are shown too, so the window must be on screen
    // with the Pellam page in front.
    EXPECT_TRUE(page.problemLine()->isVisible());
    EXPECT_EQ(page.problemLine()->message()->text().toStdString(), text);
}

void takePageShot(QWidget& window, const std::filesystem::path& file) {
    window.raise();
    window.activateWindow();
    // Let the window manager map and draw the frame before the picture.
    for (int i = 0; i < 10; ++i) {
        // Ten rounds of 50 ms give the window manager at least half a second.
        QCoreApplication::processEvents();
        QTest::qWait(50);
    }
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // Waits for the program to end. A missing `import` gives a negative code, which fails the
        // state like a capture that went wrong.
        const int code = QProcess::execute("import", {"-window", "root", QString::fromStdString(file.string())});
        EXPECT_EQ(code, 0) << "import -window root " << file;
    } else {
        // grab() draws the widget itself, so this picture has no window frame. save() returns
        // false when the file cannot be written.
        EXPECT_TRUE(window.grab().save(QString::fromStdString(file.string()))) << file;
    }
}

TEST_F(PellamSettingsPage, EachStateAPersonMeets) {
    // Unset and empty read the same here. The folder then stays empty, which the loop below takes
    // to mean no pictures.
    const QByteArray shots = qgetenv("TAVLEN_SHOTS");
    std::filesystem::path folder;
    if (!shots.isEmpty()) {
        folder = std::filesystem::path(shots.toStdString());
        std::filesystem::create_directories(folder);
    }
    const std::vector<PellamPageShot> states = {
        {"no-key", {}, {},
         [](PellamSettingsSection& page) {
             EXPECT_TRUE(page.keyField()->isVisible());
             EXPECT_FALSE(page.accountRows()->isVisible());
         }},
        {"account-credits-limit",
         [](PageRig& rig) {
             // The key goes straight into the store before the account is made, so the page begins
             // with a key it was never given through the entry.
             rig.keys->put(pagetest::kKey);
             rig.answer = pagetest::answerFor("ada.lovelace@example.com", 1234.5, "https://pellam.app/recharge");
             rig.spend.setDailyLimit(250);
             // Recorded at the present time so that it counts as today's; the row then reads
             // "Spent today 7".
             rig.spend.record(7, std::chrono::system_clock::now());
         },
         [](PageRig& rig, PellamSettingsSection&) { runPageCheck(rig, true); },
         [](PellamSettingsSection& page) {
             EXPECT_EQ(page.accountRows()->email()->text().toStdString(), "ada.lovelace@example.com");
             EXPECT_TRUE(page.accountRows()->addCredits()->isVisible());
             EXPECT_EQ(page.accountRows()->limitRow()->limitText().toStdString(), "250");
             EXPECT_EQ(page.accountRows()->limitRow()->spentToday()->text().toStdString(), "Spent today 7");
         }},
        {"problem-key-rejected", [](PageRig& rig) { rig.failure = pagetest::serverFailure("invalid_key", "This key was revoked."); },
         [](PageRig& rig, PellamSettingsSection& page) {
             // This state starts without a stored key: it is typed and saved here, and saving sets
             // off the request that the server refuses. The page adds "Paste a new key." to the
             // server's own sentence.
             page.keyField()->setText(QString::fromStdString(pagetest::kKey));
             page.saveKey();
             ASSERT_TRUE(rig.finish());
         },
         [](PellamSettingsSection& page) { expectPageProblem(page, "This key was revoked. Paste a new key."); }},
        {"problem-update-required",
         [](PageRig& rig) {
             rig.keys->put(pagetest::kKey);
             // The server's sentence is shown unchanged, and the address in the details goes with
             // the download button checked below.
             rig.failure = pagetest::serverFailure("upgrade_required", "This version of Orvik is too old for Pellam.",
                                                   {{"download_url", mcpkit::JSONValue("https://pellam.app/download")}});
         },
         [](PageRig& rig, PellamSettingsSection&) { runPageCheck(rig, true); },
         [](PellamSettingsSection& page) {
             expectPageProblem(page, "This version of Orvik is too old for Pellam.");
             EXPECT_TRUE(page.problemLine()->download()->isVisible());
         }},
        {"problem-unreachable",
         [](PageRig& rig) {
             rig.keys->put(pagetest::kKey);
             rig.failure = PellamFailure::network("Could not resolve host: pellam.app");
         },
         [](PageRig& rig, PellamSettingsSection&) { runPageCheck(rig, true); },
         [](PellamSettingsSection& page) { expectPageProblem(page, "Could not reach Pellam (Could not resolve host: pellam.app)."); }},
        {"problem-keyring",
         [](PageRig& rig) {
             rig.keys->put(pagetest::kKey);
             // The key is there but reading it fails, which must show as a keyring problem and not
             // as a page without a key.
             rig.keys->readStatus = platform::secret::kStatusServiceError;
         },
         [](PageRig& rig, PellamSettingsSection&) { runPageCheck(rig, true); },
         [](PellamSettingsSection& page) {
             EXPECT_TRUE(page.problemLine()->isVisible());
             // Only the first 32 characters are compared, up to and including the space after
             // "(1:". What follows is left open.
             EXPECT_EQ(page.problemLine()->message()->text().left(32).toStdString(), "The desktop keyring refused (1: ");
         }},
        {"problem-needs-permission",
         [](PageRig& rig) {
             rig.keys->put(pagetest::kKey);
             rig.keys->locked = true;
         },
         [](PageRig& rig, PellamSettingsSection&) { runPageCheck(rig, false); },
         [](PellamSettingsSection& page) {
             expectPageProblem(page, "The desktop keyring needs your permission before Orvik can read the key.");
             EXPECT_TRUE(page.problemLine()->allow()->isVisible());
         }},
        {"problem-not-a-key", {},
         [](PageRig&, PellamSettingsSection& page) {
             page.keyField()->setText("sk_live_this_is_another_service");
             // Return in the entry has to save just as saveKey() does. Nothing is waited for
             // afterwards, so the refusal must come without an answer from the server.
             QTest::keyClick(page.keyField(), Qt::Key_Return);
         },
         [](PellamSettingsSection& page) {
             expectPageProblem(page, "This does not look like a Pellam key. Pellam keys start with pk_.");
         }},
        {"account-long-address",
         [](PageRig& rig) {
             rig.keys->put(pagetest::kKey);
             rig.answer = pagetest::answerFor(
                 "a.very.long.address.of.someone.at.a.studio.with.a.long.name@post.production.example.com", 12);
         },
         [](PageRig& rig, PellamSettingsSection&) { runPageCheck(rig, true); },
         [](PellamSettingsSection& page) {
             // Shortened on screen, whole underneath; the button stays inside the page.
             QWidget* remove = page.accountRows()->removeButton();
             // Maps the button's right edge into the page's coordinates. A button 90 wide starting
             // at 400 gives 490, which may not exceed the page's width.
             EXPECT_LE(remove->mapTo(&page, QPoint(remove->width(), 0)).x(), page.width());
             EXPECT_TRUE(page.accountRows()->email()->text().endsWith("example.com"));
         }},
        {"account-spanish",
         [](PageRig& rig) {
             // Set before the window exists, so this covers a page built in Spanish, where the
             // language test above covers one switched while showing.
             AppLanguageStore::shared().setLanguage(AppLanguage::spanish);
             rig.keys->put(pagetest::kKey);
             rig.answer = pagetest::answerFor("ada.lovelace@example.com", 80, "https://pellam.app/recharge");
         },
         [](PageRig& rig, PellamSettingsSection&) { runPageCheck(rig, true); },
         [](PellamSettingsSection& page) {
             EXPECT_EQ(page.accountRows()->checkAgain()->text().toStdString(), "Comprobar de nuevo");
             // Each state has a rig of its own, so the 7 recorded in an earlier state does not
             // show here.
             EXPECT_EQ(page.accountRows()->limitRow()->spentToday()->text().toStdString(), "Gastado hoy 0");
         }},
        {"removed-key",
         [](PageRig& rig) {
             rig.keys->put(pagetest::kKey);
             rig.answer = pagetest::answerFor("ada.lovelace@example.com", 12);
         },
         [](PageRig& rig, PellamSettingsSection& page) {
             // The check comes first because the account rows, and the remove button in them, have
             // to be on screen before the click.
             runPageCheck(rig, true);
             // No question first: the key goes with the click.
             QTest::mouseClick(page.accountRows()->removeButton(), Qt::LeftButton);
         },
         [](PellamSettingsSection& page) {
             EXPECT_FALSE(page.accountRows()->isVisible());
             EXPECT_TRUE(page.keyField()->isVisible());
         }},
        {"key-in-file",
         [](PageRig& rig) {
             rig.keys->put(pagetest::kKey);
             rig.keys->inFile = true;
             rig.answer = pagetest::answerFor("ada.lovelace@example.com", 12);
         },
         [](PageRig& rig, PellamSettingsSection&) { runPageCheck(rig, true); },
         [](PellamSettingsSection& page) {
             EXPECT_TRUE(page.storageNote()->isVisible());
             // Only the file's name is looked for, so the folder and the wording around it may
             // vary.
             EXPECT_TRUE(page.storageNote()->text().contains("pellam-key"));
         }},
    };
    for (const PellamPageShot& state : states) {
        SCOPED_TRACE(state.name);
        PageRig rig;
        if (state.prepare) state.prepare(rig);
        // Comes after prepare, so that the account is made over the keys, answers and failures set
        // there.
        rig.make();
        SettingsWindowView window(nullptr, {}, {rig.account.get(), &rig.spend});
        window.show();
        window.select(SettingsCategory::pellam);
        PellamSettingsSection* page = pellamSectionOf(window);
        // Ends the whole test, leaving the remaining states unrun, while a failed EXPECT in a
        // state lets the loop go on.
        ASSERT_NE(page, nullptr);
        if (state.act) state.act(rig, *page);
        // Lets layout and visibility changes that act left queued take effect before they are
        // checked.
        QCoreApplication::processEvents();
        state.check(*page);
        // Nothing of the page is cut off: the section fits the window's page.
        EXPECT_LE(page->sizeHint().height(), window.height());
        // Taken after the checks and also when some of them failed, so the picture can show what
        // went wrong.
        if (!folder.empty() && !state.pictured) takePageShot(window, folder / (std::string(state.name) + ".png"));
        window.hide();
        // Without this the states after "account-spanish" would be built, and pictured, in
        // Spanish.
        AppLanguageStore::shared().setLanguage(AppLanguage::system);
    }
}

}  // namespace
