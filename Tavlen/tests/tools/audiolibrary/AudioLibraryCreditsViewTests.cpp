// The credits sheet: which items it lists and how (order, used marks, codes, link labels), what
// "Copy credits" puts on the clipboard, and its frame (size, texts, Done as the default button,
// rows made as the list scrolls). On an X server the sheet is grabbed for a person to look at and
// the copied text is read back by xclip, from outside the process.
#include "Tavlen/tools/audiolibrary/AudioLibraryCreditsView.h"

#include "Tavlen/media/tooltips/InstantHelp.h"
#include "Tavlen/tests/media/MediaTestApp.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace tavlen {
namespace {

namespace fs = std::filesystem;

// Drives the credits sheet through its real widgets and checks what a user would see, click and
// copy. Most tests build a view from library() and a set of used ids, find rows and labels by
// object name, and compare their texts or the clipboard. Each test calls mediatest::app() before
// it makes a widget, because Qt widgets need an application object. The clipboard is shared by the
// whole process, so the copy tests set it themselves before they read it. The last test needs an X
// server and outside programs, and is skipped on other platforms.
AudioLibraryItem item(std::string id, std::string artist, std::string title, std::string code, std::string text,
                      std::optional<std::string> src = std::nullopt,
                      AudioLibraryItem::Kind kind = AudioLibraryItem::Kind::music) {
    AudioLibraryItem i;
    i.id = std::move(id);
    i.kind = kind;
    i.artist = std::move(artist);
    i.title = std::move(title);
    i.duration = 30;
    i.url = "https://cdn.example.com/" + i.id + ".m4a";
    i.license.code = std::move(code);
    i.license.text = std::move(text);
    i.license.src = std::move(src);
    return i;
}

// Music first, then sound effects, as the panel hands them over.
std::vector<AudioLibraryItem> library() {
    // Two items need no credit and six do. Night stands before Dawn and "band" before "Aurora", so
    // the sheet has to sort. The two Echo items share one credit text but have different titles,
    // which tests that equal lines are kept. The sources cover a web address, a mail address and
    // none at all.
    return {
        item("m-free", "Zed", "Free", "cc0-1.0", "Free by Zed"),
        item("m-owned", "Orvik", "House", "Owned", "House by Orvik"),
        item("m-ownedx", "band", "Lower", "OWNEDX", "Lower by band", "mailto:band@example.com"),
        item("m-night", "Aurora", "Night", "CC-BY-4.0", "Night by Aurora (CC BY 4.0)",
             "https://creativecommons.org/licenses/by/4.0/"),
        item("m-dawn", "Aurora", "Dawn", "CC-BY-4.0", "Dawn by Aurora (CC BY 4.0)", "https://aurora.example.org/dawn"),
        item("m-echo", "Echo", "One", "CC-BY-SA-4.0", "Echo — One"),
        item("m-echo2", "Echo", "Two", "CC-BY-SA-4.0", "Echo — One"),
        item("s-boom", "Foley Lab", "Boom", "CC-BY-3.0", "Boom by Foley Lab", std::nullopt, AudioLibraryItem::Kind::sfx),
    };
}

std::vector<std::string> idsOf(const std::vector<AudioLibraryItem>& items) {
    std::vector<std::string> ids;
    for (const AudioLibraryItem& i : items) ids.push_back(i.id);
    return ids;
}

QString labelText(QWidget* row, const char* name) {
    auto* label = row->findChild<QLabel*>(name);
    return label ? label->text() : QString("<none>");
}

// Gives null when the item has no row, either because it needs no credit or because its row has
// not been made yet.
QWidget* rowOf(AudioLibraryCreditsView& view, const std::string& id) {
    return view.findChild<QWidget*>(QString::fromStdString("credit:" + id));
}

TEST(AudioLibraryCreditsView, ListsCreditItemsUsedFirstWithMarksCodesAndLinks) {
    mediatest::app();
    // "m-owned" needs no credit and "gone" is not in the library; neither may add a row or upset
    // the order.
    AudioLibraryCreditsView view(library(), {"m-dawn", "s-boom", "m-owned", "gone"}, nullptr);
    // cc0 and OWNED in any case need no credit; OWNEDX does. Used first, then artist and title
    // in byte order (capitals before small letters), sound effects among the music.
    EXPECT_EQ(idsOf(view.shownItems()),
              (std::vector<std::string>{"m-dawn", "s-boom", "m-night", "m-echo", "m-echo2", "m-ownedx"}));
    // Eight items less the two free ones. The rows exist before the sheet is shown.
    EXPECT_EQ(view.rowCount(), 6);
    struct Row {
        std::string id;
        bool used;
        QString code, link;
    };
    // The rows cover used and unused items, and the three link outcomes: a host name, the word
    // "source" for the mail address, and no label when the item has no source.
    for (const Row& r : std::vector<Row>{{"m-dawn", true, "CC-BY-4.0", "aurora.example.org"},
                                         {"s-boom", true, "CC-BY-3.0", "<none>"},
                                         {"m-night", false, "CC-BY-4.0", "creativecommons.org"},
                                         {"m-ownedx", false, "OWNEDX", "source"}}) {
        QWidget* row = rowOf(view, r.id);
        ASSERT_NE(row, nullptr) << r.id;
        EXPECT_EQ(row->findChild<QLabel*>("usedMark") != nullptr, r.used) << r.id;
        EXPECT_EQ(labelText(row, "licenceCode"), r.code) << r.id;
        QString link = labelText(row, "sourceLink");
        // A web link holds HTML, so text() would return the tags as well; it is reduced to the
        // visible words before the comparison. A plain label is compared as it is.
        if (auto* label = row->findChild<QLabel*>("sourceLink"); label && label->textFormat() == Qt::RichText)
            link = QTextDocumentFragment::fromHtml(link).toPlainText();
        EXPECT_EQ(link, r.link) << r.id;
    }
    // A web source opens; a source that is no web address is named, not followed.
    auto* web = rowOf(view, "m-dawn")->findChild<QLabel*>("sourceLink");
    EXPECT_TRUE(web->openExternalLinks());
    EXPECT_TRUE(web->text().contains("href=\"https://aurora.example.org/dawn\""));
    EXPECT_FALSE(rowOf(view, "m-ownedx")->findChild<QLabel*>("sourceLink")->openExternalLinks());
    auto* mark = rowOf(view, "m-dawn")->findChild<QLabel*>("usedMark");
    // The help text hangs on the mark as a child object, so it is looked up there and not through
    // toolTip().
    auto* help = mark->findChild<InstantHelpModifier*>();
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->label(), "Used in this project");
    EXPECT_EQ(labelText(rowOf(view, "m-echo"), "creditLine"), "Echo — One");
    // Tests one bit of the flags; others may be set beside it.
    EXPECT_TRUE(rowOf(view, "m-echo")->findChild<QLabel*>("creditLine")->textInteractionFlags() & Qt::TextSelectableByMouse);
}

// A palette set after the sheet is made (as a theme switch sets one on every open window): the
// source link is drawn in its link ink, not in the one it was given when it was made.
TEST(AudioLibraryCreditsView, ASourceLinkTakesTheLinkInkOfAPaletteSetLater) {
    mediatest::app();
    AudioLibraryCreditsView view(library(), {}, nullptr);
    auto* link = rowOf(view, "m-dawn")->findChild<QLabel*>("sourceLink");
    ASSERT_NE(link, nullptr);
    const QColor later(200, 20, 20);
    // Starts from the view's own palette and changes the link colour alone. Setting it on the view
    // passes it down to the label, which is how the label has to learn of it.
    QPalette palette = view.palette();
    palette.setColor(QPalette::Link, later);
    view.setPalette(palette);
    // The sheet is never shown here, so no layout has given the label its size; without this the
    // grab could cut off the text.
    link->resize(link->sizeHint());
    const QImage drawn = link->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int inLaterInk = 0;
    for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x) {
            const QColor c = drawn.pixelColor(x, y);
            // Adds up the differences of the three channels and allows 12, so (204, 24, 24) counts
            // and (205, 24, 24) does not. The blended pixels at the edges of letters mostly fall
            // outside.
            if (std::abs(c.red() - later.red()) + std::abs(c.green() - later.green()) + std::abs(c.blue() - later.blue()) <= 12)
                ++inLaterInk;
        }
    // At least four pixels must match, so a few stray ones do not pass for drawn text.
    EXPECT_GT(inLaterInk, 3) << link->text().toStdString();
    // Still the same link, opened as before.
    EXPECT_TRUE(link->text().contains("href=\"https://aurora.example.org/dawn\""));
    // Taking the new colour must leave the visible label as it was, not only the address behind
    // it.
    EXPECT_EQ(QTextDocumentFragment::fromHtml(link->text()).toPlainText(), "aurora.example.org");
}

TEST(AudioLibraryCreditsView, CopiesTheUsedLinesOrElseAllOrNothing) {
    mediatest::app();
    struct Case {
        const char* what;
        std::vector<AudioLibraryItem> items;
        std::set<std::string> used;
        QString text;
    };
    // An item that needs no credit never counts as used: m-free adds no line beside others, and
    // when it is the only used id the sheet copies all six lines. Lines follow the sheet's order,
    // so Dawn comes before Echo although the set names m-echo first.
    const std::vector<Case> cases{
        {"used only", library(), {"m-echo", "m-dawn", "m-free"},
         "Dawn by Aurora (CC BY 4.0) — CC-BY-4.0\nEcho — One — CC-BY-SA-4.0"},
        {"duplicates stay", library(), {"m-echo", "m-echo2"}, "Echo — One — CC-BY-SA-4.0\nEcho — One — CC-BY-SA-4.0"},
        {"none used: all", library(), {"m-free"},
         "Dawn by Aurora (CC BY 4.0) — CC-BY-4.0\nNight by Aurora (CC BY 4.0) — CC-BY-4.0\nEcho — One — CC-BY-SA-4.0\n"
         "Echo — One — CC-BY-SA-4.0\nBoom by Foley Lab — CC-BY-3.0\nLower by band — OWNEDX"},
        {"no credit items", {item("a", "A", "A", "CC0", "A"), item("b", "B", "B", "owned", "B")}, {"a"}, ""},
        {"nothing at all", {}, {}, ""},
    };
    for (const Case& c : cases) {
        // Puts known text on the clipboard first. Where the expected text is empty, this proves
        // that the click replaced the old content and did not just do nothing.
        QApplication::clipboard()->setText("left over");
        AudioLibraryCreditsView view(c.items, c.used, nullptr);
        // Checks the text on its own before the click, so a failure shows whether the wording or
        // the copying went wrong.
        EXPECT_EQ(QString::fromStdString(AudioLibraryCreditsView::creditText(view.shownItems(), c.used)), c.text) << c.what;
        view.copyButton()->click();
        EXPECT_EQ(QApplication::clipboard()->text(), c.text) << c.what;
    }
    // Here usedItems gets the whole library, not the filtered list, and must still drop m-free.
    EXPECT_EQ(idsOf(AudioLibraryCreditsView::usedItems(library(), {"m-night", "m-free", "s-boom"})),
              (std::vector<std::string>{"m-night", "s-boom"}));
}

TEST(AudioLibraryCreditsView, LinkLabelIsTheHostOrSource) {
    mediatest::app();
    struct Case {
        const char* src;
        const char* label;
    };
    for (const Case& c : {Case{"https://creativecommons.org/licenses/by/4.0/", "creativecommons.org"},
                          Case{"http://Example.COM:8080/x?y#z", "example.com"}, Case{"mailto:someone@example.com", "source"},
                          Case{"not an address", "source"}, Case{"", "source"}})
        EXPECT_EQ(AudioLibraryCreditsView::linkLabel(c.src), c.label) << c.src;
}

TEST(AudioLibraryCreditsView, SheetFrameTextsAndDefaultButton) {
    mediatest::app();
    AudioLibraryCreditsView view(library(), {"m-dawn"}, nullptr);
    EXPECT_EQ(view.size(), QSize(520, 420));
    // Equal smallest and largest sizes mean the user cannot resize the sheet.
    EXPECT_EQ(view.minimumSize(), view.maximumSize());
    EXPECT_EQ(view.findChild<QLabel*>("creditsTitle")->text(), "Music credits");
    EXPECT_EQ(view.findChild<QLabel*>("creditsExplanation")->text(),
              "Every track below is licensed under Creative Commons Attribution. If you publish a video that uses one, credit it as shown.");
    EXPECT_TRUE(view.findChild<QLabel*>("creditsExplanation")->wordWrap());
    EXPECT_EQ(view.copyButton()->text(), "Copy credits");
    EXPECT_EQ(view.copyButton()->findChild<InstantHelpModifier*>()->label(),
              "Copy the credit lines for the tracks used in this project");
    EXPECT_EQ(view.doneButton()->text(), "Done");
    // Return presses the default button of a dialog, so Done must hold that role and Copy must
    // not.
    EXPECT_TRUE(view.doneButton()->isDefault());
    EXPECT_FALSE(view.copyButton()->isDefault());
    EXPECT_EQ(view.list()->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    view.show();
    // The sheet has to be visible first, or the check below that it is hidden would hold without
    // any key press.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Return is the sheet's default action: it closes the sheet.
    QTest::keyClick(&view, Qt::Key_Return);
    // A new dialog's result is Rejected, so Accepted can only come from the key press.
    EXPECT_EQ(view.result(), QDialog::Accepted);
    EXPECT_FALSE(view.isVisible());
}

TEST(AudioLibraryCreditsView, RowsAreMadeAsTheListScrolls) {
    mediatest::app();
    std::vector<AudioLibraryItem> many;
    for (int i = 0; i < 500; ++i) {
        // Counting from 1000 gives every number four digits, so byte order equals number order and
        // m1499 is the last row. Counting from 0 would put "Artist 10" before "Artist 2".
        const std::string n = std::to_string(1000 + i);
        many.push_back(item("m" + n, "Artist " + n, "Track", "CC-BY-4.0", "Track by Artist " + n));
    }
    AudioLibraryCreditsView view(many, {}, nullptr);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Showing the sheet makes one batch and no more; the rest must wait for scrolling.
    EXPECT_EQ(view.rowCount(), AudioLibraryCreditsView::rowBatch);
    // The limit of 40 rounds ends the loop if rows stop coming, and the count below then fails
    // instead of the test hanging.
    for (int i = 0; i < 40 && view.rowCount() < 500; ++i) {
        // Lets the layout take in the newest rows first, so that the maximum read next is the new
        // one. A scroll bar set to the value it already has sends no signal, and no further rows
        // would be asked for.
        QCoreApplication::processEvents();
        view.list()->verticalScrollBar()->setValue(view.list()->verticalScrollBar()->maximum());
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(view.rowCount(), 500);
    // The last item in sorted order has its row, so the count was not reached with other rows.
    EXPECT_NE(rowOf(view, "m1499"), nullptr);
}

// The copied text as another program reads it: xclip asks the X server for the clipboard, which
// this process answers while it waits.
QString xclipReads() {
    QProcess xclip;
    xclip.start("xclip", {"-o", "-selection", "clipboard"});
    if (!xclip.waitForStarted(5000)) return "<xclip did not start>";
    // Waits with the event loop running. waitForFinished would block this process, which owns the
    // clipboard, and xclip would wait for an answer that could not come.
    if (!QTest::qWaitFor([&] { return xclip.state() == QProcess::NotRunning; }, 15000)) return "<xclip did not end>";
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

TEST(AudioLibraryCreditsOnScreen, TheSheetIsShotAndXclipReadsTheCopiedCredits) {
    mediatest::app();
    // Other Qt platforms have no X window for import to grab and no X clipboard for xclip to read.
    if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X server";
    ORVIK_REQUIRE_TOOL("xclip");
    ORVIK_REQUIRE_TOOL("import");
    AudioLibraryCreditsView view(library(), {"m-dawn", "s-boom"}, nullptr);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // An exposed window may not be fully painted yet; ten rounds of up to 20 ms each let pending
    // drawing finish before the shot.
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QByteArray shots = qgetenv("TAVLEN_SHOTS");
    // TAVLEN_SHOTS chooses the folder; unset or empty, it is a fixed one under the temporary
    // directory. The picture is left there after the test.
    const fs::path folder = shots.isEmpty() ? fs::temp_directory_path() / "orvik-credits-shots" : fs::path(shots.toStdString());
    fs::create_directories(folder);
    const fs::path picture = folder / "audio-library-credits.png";
    // The window is named by its X id, so the shot does not depend on focus or title. execute
    // returns a negative number when the program cannot start or crashes, so only 0 passes.
    ASSERT_EQ(QProcess::execute("import", {"-window", QString::number(view.winId()), QString::fromStdString(picture.string())}),
              0);
    QProcess identify;
    identify.start("identify", {"-format", "%w %h", QString::fromStdString(picture.string())});
    ASSERT_TRUE(identify.waitForFinished(15000));
    // The picture must be exactly as large as the sheet, which holds at a display scale of 1.
    EXPECT_EQ(QString::fromUtf8(identify.readAllStandardOutput()), "520 420") << picture;

    view.copyButton()->click();
    EXPECT_EQ(xclipReads(), "Dawn by Aurora (CC BY 4.0) — CC-BY-4.0\nBoom by Foley Lab — CC-BY-3.0");
    // With nothing used, every credit line is copied; the clipboard was cleared first.
    AudioLibraryCreditsView none(library(), {}, nullptr);
    // Copies without the sheet being shown or a button clicked.
    none.copyCredits();
    // The start is enough to tell the copies apart: the one before had Boom as its second line, so
    // Night there proves the clipboard was replaced.
    EXPECT_TRUE(xclipReads().startsWith("Dawn by Aurora (CC BY 4.0) — CC-BY-4.0\nNight by Aurora"));
}

}  // namespace
}  // namespace tavlen
