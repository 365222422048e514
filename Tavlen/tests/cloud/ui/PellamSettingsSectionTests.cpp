// The Pellam page over a real account: which rows show in each state of the account, the key
// entry (when "Save Key" is enabled, Return, an accepted and a refused key), "Check Again",
// "Remove Key" at once, the credits with their recharge link, and where the key is kept.
#include "PageTestSupport.h"

#include "Tavlen/cloud/account/PellamLinks.h"
#include "Tavlen/cloud/ui/PellamAccountRows.h"
#include "Tavlen/cloud/ui/PellamCreditLimitRow.h"
#include "Tavlen/cloud/ui/PellamLinkButton.h"
#include "Tavlen/cloud/ui/PellamProblemLine.h"
#include "Tavlen/cloud/ui/PellamSettingsSection.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <vector>

namespace tavlen {
namespace {

using pagetest::kKey;
using pagetest::PageRig;

// A picture of the page, for a person to look at, when TAVLEN_SHOTS names a folder.
void pellamPageShot(QWidget& page, const char* name) {
    // An unset variable reads as empty, so a normal run writes no picture.
    const QByteArray folder = qgetenv("TAVLEN_SHOTS");
    if (folder.isEmpty()) return;
    // Layout and paint requests may queue further events, so a few rounds run before the page is
    // grabbed.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    page.grab().save(QString::fromLocal8Bit(folder) + QLatin1Char('/') + QLatin1String(name));
}

// Gives each test its own rig and at most one page over it. A test first makes the account through
// the rig, then shows the page, acts on its widgets, and calls rig_.finish() to let a running
// check deliver its result.
class PellamPage : public ::testing::Test {
protected:
    void TearDown() override {
        // The page refers to the rig's account and spend store, so it goes first. The opener is
        // shared by the whole process and may refer to locals of the finished test, so it must not
        // reach the next one.
        section_.reset();
        PellamLinkButton::setOpener({});
    }
    // The account must outlive the page; the rig keeps the one it made until the rig itself goes.
    PellamSettingsSection& show(PellamCloudAccount& account) {
        section_ = std::make_unique<PellamSettingsSection>(account, rig_.spend);
        section_->resize(520, 400);
        section_->show();
        return *section_;
    }
    // Only what a person would see: shown on screen, not merely made.
    static bool seen(const QWidget* w) { return w && w->isVisible(); }

    PageRig rig_;
    std::unique_ptr<PellamSettingsSection> section_;
};

// The button judges the text after cleaning: blanks around it, a pair of quotes and a leading
// "bearer" in any case are taken off first. The prefix itself must match in case, and a space
// inside the key refuses it.
TEST_F(PellamPage, SaveKeyIsEnabledOnlyForAKeyOfTheServicesForm) {
    PellamSettingsSection& page = show(rig_.make());
    const std::string body = "pk_" + std::string(40, 'a');
    struct Case {
        std::string typed;
        bool enabled;
    };
    // "pk_1234567890123456" has 3 + 16 = 19 characters, so it is refused for a single missing one,
    // while the accepted body has 43.
    const std::vector<Case> cases = {
        {body, true},
        {"  " + body + "\n", true},
        {"\"" + body + "\"", true},
        {"'" + body + "'", true},
        {"bearer " + body, true},
        {"  BeArEr   " + body + "  ", true},
        {"pk_short_key_123", false},  // fewer than 20 characters
        {"pk_1234567890123456", false},
        {"sk_" + std::string(40, 'a'), false},  // another prefix
        {"PK_" + std::string(40, 'a'), false},  // the prefix in another case
        {"pk_" + std::string(20, 'a') + " b", false},
        {"", false},
    };
    // One page serves all the cases, so the button has to go back to disabled as well as become
    // enabled.
    for (const Case& c : cases) {
        page.keyField()->setText(QString::fromStdString(c.typed));
        EXPECT_EQ(page.saveButton()->isEnabled(), c.enabled) << '"' << c.typed << '"';
    }
    EXPECT_EQ(page.keyField()->echoMode(), QLineEdit::Password) << "the key never shows on screen";
    EXPECT_EQ(page.keyField()->placeholderText().toStdString(), "pk_\u2026");
}

// Typing only enables or disables Save Key: the page shows no line of its own about the text;
// what is wrong with it is said by the problem line once Return asks to save it.
TEST_F(PellamPage, TypingATextThatIsNoKeyAddsNoLine) {
    PellamSettingsSection& page = show(rig_.make());
    // Collects the text of each label that would show on the page. Comparing the whole list
    // catches a new line wherever it is added, without knowing its widget.
    const auto shownTexts = [&page] {
        std::vector<std::string> texts;
        for (const QLabel* label : page.findChildren<QLabel*>())
            if (label->isVisibleTo(&page) && !label->text().isEmpty()) texts.push_back(label->text().toStdString());
        return texts;
    };
    const std::vector<std::string> untyped = shownTexts();
    // The second text is wrapped in std::string because a braced list in a loop needs elements of
    // one type.
    for (const std::string& typed : {"sk_" + std::string(40, 'a'), std::string("pk_short_key_123"),
                                     "pk_" + std::string(20, 'a') + " b", std::string(5000, 'a')}) {
        page.keyField()->setText(QString::fromStdString(typed));
        EXPECT_FALSE(page.saveButton()->isEnabled());
        // The message is cut to 40 characters so that a failure does not print the text of 5000.
        EXPECT_EQ(shownTexts(), untyped) << typed.substr(0, 40);
    }
}

// The keys page's address is there to copy after a click, and says so plainly when no browser
// could be asked to open it.
TEST_F(PellamPage, TheKeysPageLinkLeavesItsAddressToCopy) {
    PellamSettingsSection& page = show(rig_.make());
    EXPECT_FALSE(seen(page.keysPageAddress()));
    // An opener that does nothing keeps the test from starting a real browser. The click then
    // counts as handed over, which gives the milder "If no browser opened" wording.
    PellamLinkButton::setOpener([](const QString&) {});
    page.keysPage()->activate();
    ASSERT_TRUE(seen(page.keysPageAddress()));
    EXPECT_EQ(page.keysPageAddress()->text().toStdString(), "If no browser opened, copy this address: " + pellamAppPageURL());
    EXPECT_TRUE(page.keysPageAddress()->textInteractionFlags() & Qt::TextSelectableByMouse);
    // The opener returns nothing and so cannot report a failure. The signal is sent by hand with
    // false to reach the wording for a browser that could not be asked.
    emit page.keysPage()->activated(false);
    EXPECT_EQ(page.keysPageAddress()->text().toStdString(),
              "No browser could open the page. Copy this address: " + pellamAppPageURL());
    pellamPageShot(page, "pellam-keys-page-address.png");
}

TEST_F(PellamPage, WithoutAKeyTheKeyEntryShows) {
    PellamSettingsSection& page = show(rig_.make());
    EXPECT_TRUE(seen(page.keyField()));
    EXPECT_TRUE(seen(page.saveButton()));
    EXPECT_TRUE(seen(page.keysPage()));
    EXPECT_FALSE(seen(page.accountRows()));
    EXPECT_FALSE(seen(page.problemLine()));
    // The note belongs to the key file alone, and the rig's store reports a keyring unless inFile
    // is set.
    EXPECT_FALSE(seen(page.storageNote())) << "the keyring answers";
    QString opened;
    PellamLinkButton::setOpener([&](const QString& url) { opened = url; });
    page.keysPage()->activate();
    EXPECT_EQ(opened.toStdString(), pellamAppPageURL());
}

TEST_F(PellamPage, ReturnOnATextThatIsNoKeyShowsWhyAndKeepsTheText) {
    PellamSettingsSection& page = show(rig_.make());
    page.keyField()->setText("not a key at all");
    ASSERT_FALSE(page.saveButton()->isEnabled());
    // Return asks to save even while the button is disabled; this is the way the user learns what
    // is wrong with the text.
    QTest::keyClick(page.keyField(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(rig_.account->problem(), PellamProblem::notAKey());
    EXPECT_TRUE(seen(page.problemLine()));
    EXPECT_EQ(page.problemLine()->message()->text().toStdString(),
              "This does not look like a Pellam key. Pellam keys start with pk_.");
    EXPECT_EQ(page.keyField()->text().toStdString(), "not a key at all");
    // The text is refused before anything is stored or sent, so the key store stays empty and the
    // service is not asked.
    EXPECT_EQ(rig_.keys->secret(), std::nullopt);
    EXPECT_EQ(rig_.fetches, 0);
}

TEST_F(PellamPage, AnAcceptedKeyEmptiesTheFieldAndFillsTheRows) {
    PellamSettingsSection& page = show(rig_.make());
    // The blanks and the line break are there to be cleaned off: further down, the store must hold
    // exactly kKey.
    page.keyField()->setText(QString::fromStdString("  " + kKey + "\n"));
    QTest::mouseClick(page.saveButton(), Qt::LeftButton);
    // While the service is asked: the account rows, without an answer, "Check Again" disabled.
    ASSERT_TRUE(rig_.account->checking());
    EXPECT_TRUE(seen(page.accountRows()));
    EXPECT_FALSE(seen(page.keyField()));
    // The check's result waits in the queue that plays the main thread until finish() runs it. The
    // state in between can therefore be tested without a race, however fast the worker is.
    EXPECT_FALSE(page.accountRows()->checkAgain()->isEnabled());
    EXPECT_EQ(page.accountRows()->email()->text().toStdString(), "\u2014");
    EXPECT_FALSE(page.accountRows()->showsCredits());
    ASSERT_TRUE(rig_.finish());
    EXPECT_TRUE(page.keyField()->text().isEmpty());
    EXPECT_EQ(rig_.keys->secret(), kKey);
    EXPECT_TRUE(seen(page.accountRows()));
    EXPECT_EQ(page.accountRows()->email()->text().toStdString(), "ada@example.com");
    EXPECT_TRUE(seen(page.accountRows()->balance()));
    EXPECT_EQ(page.accountRows()->balance()->text().toStdString(), "12");
    EXPECT_TRUE(seen(page.accountRows()->limitRow()));
    EXPECT_TRUE(page.accountRows()->checkAgain()->isEnabled());
    EXPECT_FALSE(seen(page.problemLine()));
}

TEST_F(PellamPage, ARefusedKeyBringsTheEntryBackWithTheTypedText) {
    // Set before the save starts, because the fetch reads it on the account's worker.
    rig_.failure = pagetest::serverFailure("invalid_key", "This key was revoked.");
    PellamSettingsSection& page = show(rig_.make());
    page.keyField()->setText(QString::fromStdString(kKey));
    QTest::keyClick(page.keyField(), Qt::Key_Return);
    ASSERT_TRUE(rig_.finish());
    // The key was in use while the service was asked, so a refusal has to undo that: the account
    // forgets it, the store drops it, and the entry returns with the typed text ready to correct.
    EXPECT_FALSE(rig_.account->hasKey());
    EXPECT_EQ(rig_.keys->secret(), std::nullopt) << "a refused key is deleted again";
    EXPECT_TRUE(seen(page.keyField()));
    EXPECT_EQ(page.keyField()->text().toStdString(), kKey);
    EXPECT_FALSE(seen(page.accountRows()));
    EXPECT_TRUE(seen(page.problemLine()));
    EXPECT_EQ(page.problemLine()->message()->text().toStdString(), "This key was revoked. Paste a new key.");
}

// A network failure says nothing about the key itself, so unlike a refused key it stays stored and
// the field is emptied. Without an answer there is no balance to show, and the limit row stays
// away with it.
TEST_F(PellamPage, AnUnreachableServiceKeepsTheKeyWithoutRows) {
    rig_.failure = PellamFailure::network("no route to host");
    PellamSettingsSection& page = show(rig_.make());
    page.keyField()->setText(QString::fromStdString(kKey));
    page.saveKey();
    ASSERT_TRUE(rig_.finish());
    EXPECT_TRUE(rig_.account->hasKey());
    EXPECT_TRUE(page.keyField()->text().isEmpty());
    EXPECT_TRUE(seen(page.accountRows()));
    EXPECT_FALSE(page.accountRows()->showsCredits());
    EXPECT_FALSE(seen(page.accountRows()->limitRow()));
    EXPECT_FALSE(seen(page.accountRows()->balance()));
    EXPECT_EQ(page.problemLine()->message()->text().toStdString(), "Could not reach Pellam (no route to host).");
}

TEST_F(PellamPage, CheckAgainIsDisabledWhileAnyCheckRuns) {
    // The stored answer is dated clock.at(0) and lets the page start with its rows filled and no
    // check running.
    PellamCloudAccount& account = rig_.makeWithAnswer(pagetest::answerFor("ada@example.com", 12));
    PellamSettingsSection& page = show(account);
    QPushButton* check = page.accountRows()->checkAgain();
    ASSERT_TRUE(check->isEnabled());
    // One the hourly timer starts (the stored answer is old) ...
    rig_.clock.set(rig_.clock.at(30000));
    // The tick starts a check only because the clock was moved on first, which makes the stored
    // answer old.
    account.hourlyTick();
    ASSERT_TRUE(account.checking());
    EXPECT_FALSE(check->isEnabled());
    ASSERT_TRUE(rig_.finish());
    EXPECT_TRUE(check->isEnabled());
    // ... and one the button starts.
    QTest::mouseClick(check, Qt::LeftButton);
    EXPECT_TRUE(account.checking());
    EXPECT_FALSE(check->isEnabled());
    ASSERT_TRUE(rig_.finish());
    EXPECT_TRUE(check->isEnabled());
    // One fetch for the tick and one for the click: neither making the account nor showing the
    // page asked the service by itself.
    EXPECT_EQ(rig_.fetches, 2);
}

// The key is put straight into the store, so the account has a key but no answer, stored or
// fetched. The account rows then show with a dash for the address, and no check has to run for
// that.
TEST_F(PellamPage, WithoutAStoredAnswerThereAreNoCreditOrLimitRows) {
    rig_.keys->put(kKey);
    PellamSettingsSection& page = show(rig_.make());
    ASSERT_TRUE(seen(page.accountRows()));
    EXPECT_EQ(page.accountRows()->email()->text().toStdString(), "\u2014");
    EXPECT_FALSE(page.accountRows()->showsCredits());
    EXPECT_FALSE(seen(page.accountRows()->balance()));
    EXPECT_FALSE(seen(page.accountRows()->limitRow()));
    // The label is a child of the limit row, so this fails if the row's parts were ever placed on
    // the page apart from it.
    EXPECT_FALSE(seen(page.accountRows()->limitRow()->label()));
}

TEST_F(PellamPage, TheBalanceIsWrittenAsCredits) {
    struct Case {
        double balance;
        const char* shown;
    };
    // 1e300 is a 1 followed by 300 zeros, 301 digits in all. Only the length is compared, since
    // the nearest double is not exactly that number and its later digits are not zeros.
    for (const Case& c : {Case{12, "12"}, Case{12.5, "12.5"}, Case{0, "0"}, Case{1e300, nullptr}}) {
        PageRig rig;
        PellamCloudAccount& account = rig.makeWithAnswer(pagetest::answerFor(std::nullopt, c.balance));
        // The rows are built without the page around them, on a rig of their own, and are
        // destroyed before that rig.
        PellamAccountRows rows(account, rig.spend);
        rows.show();
        ASSERT_TRUE(rows.showsCredits());
        if (c.shown) {
            EXPECT_EQ(rows.balance()->text().toStdString(), c.shown);
        } else {
            // A balance past any integer is still written out, whole.
            EXPECT_EQ(rows.balance()->text().size(), 301);
        }
        EXPECT_EQ(rows.email()->text().toStdString(), "\u2014") << "an answer without an address";
    }
}

// A link over https is accepted for the host shown here, while plain http is accepted only for the
// local machine, by address or by name. Other schemes, text that is no link and a missing link
// leave the button hidden.
TEST_F(PellamPage, AddCreditsShowsOnlyForAUsableRechargeLink) {
    struct Case {
        std::optional<std::string> link;
        bool shown;
    };
    const std::vector<Case> cases = {
        {"https://pellam.example/recharge", true},
        {"http://127.0.0.1:8080/recharge", true},
        {"http://localhost/recharge", true},
        {"http://pellam.example/recharge", false},
        {"ftp://pellam.example/recharge", false},
        {"not a link", false},
        {std::nullopt, false},
    };
    for (const Case& c : cases) {
        PageRig rig;
        PellamCloudAccount& account = rig.makeWithAnswer(pagetest::answerFor("ada@example.com", 3, c.link));
        PellamAccountRows rows(account, rig.spend);
        rows.show();
        EXPECT_EQ(rows.addCredits()->isVisible(), c.shown) << c.link.value_or("(none)");
        // A hidden button has nothing to open, and in the last case there is no link to read
        // below.
        if (!c.shown) continue;
        QString opened;
        // Set anew in each round, because the opener of the round before refers to a variable that
        // no longer exists.
        PellamLinkButton::setOpener([&](const QString& url) { opened = url; });
        rows.addCredits()->activate();
        EXPECT_EQ(opened.toStdString(), *c.link);
        EXPECT_EQ(rows.addCredits()->linkText().toStdString(), "Add Credits");
    }
}

// A click on "Remove Key" removes the key there and then: no question comes up (a modal one
// would be caught and closed by the timer, and its title kept), whether the account answered
// with an address or not yet at all.
TEST_F(PellamPage, RemoveKeyRemovesTheKeyAtOnce) {
    struct Case {
        const char* name;
        bool answered;
    };
    const Case cases[] = {{"an account with its address", true}, {"a key the service has not answered about", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PageRig rig;
        PellamCloudAccount* account = nullptr;
        // Both ways give the account a key; only the first also gives it a stored answer, and so
        // an address that a question could have named.
        if (c.answered) {
            account = &rig.makeWithAnswer(pagetest::answerFor("ada@example.com", 12));
        } else {
            rig.keys->put(kKey);
            account = &rig.make();
        }
        PellamSettingsSection page(*account, rig.spend);
        page.resize(520, 400);
        page.show();
        ASSERT_TRUE(seen(page.accountRows()));
        ASSERT_TRUE(account->hasKey());
        QString asked;
        QTimer watch;
        // A modal dialog would run its own event loop inside the click and hold the test there.
        // The timer still fires in that loop, so it can close the dialog and let the test fail
        // instead of hang.
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (QWidget* modal = QApplication::activeModalWidget()) {
                asked = modal->windowTitle();
                modal->close();
            }
        });
        watch.start(50);
        // The click returns with the key already gone, so the checks below need no finish().
        QTest::mouseClick(page.accountRows()->removeButton(), Qt::LeftButton);
        watch.stop();
        EXPECT_TRUE(asked.isEmpty()) << "a question came up: " << asked.toStdString();
        EXPECT_FALSE(account->hasKey());
        EXPECT_EQ(rig.keys->secret(), std::nullopt);
        // The stored answer goes with the key; otherwise the address and balance of the removed
        // account would still be there.
        EXPECT_FALSE(account->stored());
        EXPECT_TRUE(seen(page.keyField()));
        EXPECT_FALSE(seen(page.accountRows()));
    }
}

TEST_F(PellamPage, AKeyInTheFileIsSaidWithTheFilesPlace) {
    // This changes only what the store says about itself; the key stays in memory and no file is
    // written. It is set before the page is shown, which is when the note is filled.
    rig_.keys->inFile = true;
    rig_.keys->put(kKey);
    PellamSettingsSection& page = show(rig_.make());
    ASSERT_TRUE(seen(page.storageNote()));
    const std::string note = page.storageNote()->text().toStdString();
    EXPECT_NE(note.find("The key is kept in a file only you can read, as no desktop keyring answered."), std::string::npos)
        << note;
    const std::string place = rig_.account->keySecret().filePath().string();
    EXPECT_NE(note.find("Key file: " + place), std::string::npos) << note;
    EXPECT_NE(place.find("com.tavlen.Tavlen/pellam-key"), std::string::npos) << place;
    // Once a keyring answers, the page says nothing about the file.
    rig_.keys->inFile = false;
    // Changing the flag sends no signal, so the page is hidden and shown again to make it ask
    // where the key is kept.
    page.hide();
    page.show();
    EXPECT_FALSE(seen(page.storageNote()));
}

TEST_F(PellamPage, AllowLetsTheKeyringAskThenChecks) {
    rig_.keys->put(kKey);
    // While locked, a read that may not ask the user gets "needs permission" instead of the key.
    // The first read that may ask unlocks the store, which stands for the user agreeing.
    rig_.keys->locked = true;
    PellamCloudAccount& account = rig_.make();
    PellamSettingsSection& page = show(account);
    account.check(false);  // a refresh never lets the keyring ask
    ASSERT_TRUE(rig_.finish());
    ASSERT_EQ(account.problem(), PellamProblem::needsKeychainPermission());
    // Without the key there was nothing to send, so the check ended before it reached the service.
    EXPECT_EQ(rig_.fetches, 0);
    QPushButton* allow = page.problemLine()->allow();
    ASSERT_TRUE(seen(allow));
    EXPECT_EQ(page.problemLine()->message()->text().toStdString(),
              "The desktop keyring needs your permission before Orvik can read the key.");
    // The button starts a new check, this time one that may ask. Its read unlocks the store, the
    // single fetch follows, and the answer clears the problem and fills the rows.
    QTest::mouseClick(allow, Qt::LeftButton);
    ASSERT_TRUE(account.checking());
    ASSERT_TRUE(rig_.finish());
    EXPECT_EQ(rig_.fetches, 1);
    EXPECT_FALSE(account.problem());
    EXPECT_FALSE(seen(page.problemLine()));
    EXPECT_EQ(page.accountRows()->email()->text().toStdString(), "ada@example.com");
}

}  // namespace
}  // namespace tavlen
