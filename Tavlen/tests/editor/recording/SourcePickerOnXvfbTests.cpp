// The picker on a real X desktop (Xvfb and openbox): its window list is what wmctrl and xprop
// say the desktop holds, filtered by the picker's rule; its display list is what xrandr lists as
// monitors. Screenshots of both modes go to the recorder's shot folder.
#include "Tavlen/editor/recording/ScreenRecordingSourcePicker.h"
#include "Tavlen/editor/recording/SourcePickerDialog.h"
#include "Tavlen/tests/editor/EventLoopWait.h"
#include "Tavlen/tests/editor/ShotSupport.h"
#include "Tavlen/tests/editor/timelineview/TimelineXSession.h"

#include <QCoreApplication>
#include <QImage>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tavlen {
namespace {

using testing::pumpUntil;

using Picker = ScreenRecordingSourcePicker;

// The tests start real X clients, wait until wmctrl reports them, open the picker and compare the
// dialog's entries with sets built from the tools' text output. That text comes in through run()
// and is parsed by wmctrlWindows(), listedMonitors() and offeredByRule(), so the expected side
// uses none of the picker's code. An entry is then chosen with select() and record(), and the
// answer that the callback put in a vector is checked. The clients belong to the fixture and stay
// on the desktop until TearDown(). The event loop has to be pumped between steps, because the
// thumbnail rounds advance while it runs.
ORVIK_X_SESSION_CASE_AFTER(SourcePickerOnX, ORVIK_REQUIRE_TOOL("xterm"); ORVIK_REQUIRE_TOOL("wmctrl");
                           ORVIK_REQUIRE_TOOL("xprop"); ORVIK_REQUIRE_TOOL("xrandr"); ORVIK_REQUIRE_TOOL("display");
                           ORVIK_REQUIRE_TOOL("import"))

std::string run(const QString& tool, const QStringList& args) {
    // Blocks for up to ten seconds without running the event loop, so the dialog does not refresh
    // meanwhile. A tool that cannot start or does not end in time gives an empty string, which
    // callers read as "nothing listed". Exit code and error output are not looked at.
    QProcess p;
    p.start(tool, args);
    if (!p.waitForFinished(10000)) return {};
    return p.readAllStandardOutput().toStdString();
}

// One line of `wmctrl -l -G -p`: id, desktop, pid, x, y, width, height, host, title.
struct ListedWindow {
    // The X window id as a number, so it can be compared with the ids of the dialog's entries.
    std::uint32_t id = 0;
    long pid = 0;
    int width = 0;
    int height = 0;
    std::string title;
};

// Called again and again by the waits below, so each call takes a fresh listing. Empty output
// gives an empty vector and the wait simply goes on.
std::vector<ListedWindow> wmctrlWindows() {
    std::vector<ListedWindow> out;
    // The desktop may be -1 for a window shown on all desktops, and x and y may be negative, hence
    // the optional minus signs. The last group takes the rest of the line, so titles keep their
    // spaces. A line "0x00a00003  0 1234 40 40 544 342 host picker wide xterm" gives id 0xa00003,
    // pid 1234, size 544 by 342 and the title "picker wide xterm".
    static const QRegularExpression line(R"(^(0x[0-9a-f]+)\s+(-?\d+)\s+(\d+)\s+(-?\d+)\s+(-?\d+)\s+(\d+)\s+(\d+)\s+(\S+)\s?(.*)$)");
    for (const QString& text : QString::fromStdString(run("wmctrl", {"-l", "-G", "-p"})).split('\n', Qt::SkipEmptyParts)) {
        const auto m = line.match(text);
        if (!m.hasMatch()) continue;
        ListedWindow w;
        // Base 16 accepts the 0x prefix, and the unsigned result also holds ids above 0x7fffffff.
        w.id = m.captured(1).toUInt(nullptr, 16);
        w.pid = m.captured(3).toLong();
        w.width = m.captured(6).toInt();
        w.height = m.captured(7).toInt();
        w.title = m.captured(9).toStdString();
        out.push_back(std::move(w));
    }
    return out;
}

// The monitors of `xrandr --listmonitors` as the picker shows them, name and size in pixels:
// " 0: +*screen 1600/423x1000/265+0+0  screen", " 1: right 800/211x1000/265+800+0".
std::set<std::pair<std::string, std::string>> listedMonitors(const std::string& listing) {
    std::set<std::pair<std::string, std::string>> monitors;
    // The optional plus and star are the automatic and primary marks and are kept out of the name.
    // The numbers after the slashes are millimetres and are skipped, as are the offsets. The first
    // example above gives {"screen", "1600 × 1000"}; the heading line with the monitor count does
    // not begin with an index and fails to match.
    static const QRegularExpression line(R"(^\s*\d+:\s+\+?\*?(\S+)\s+(\d+)/\d+x(\d+)/\d+[+-]\d+[+-]\d+)");
    for (const QString& text : QString::fromStdString(listing).split('\n', Qt::SkipEmptyParts)) {
        const auto m = line.match(text);
        if (m.hasMatch())
            monitors.insert({m.captured(1).toStdString(),
                             m.captured(2).toStdString() + " \u00D7 " + m.captured(3).toStdString()});
    }
    return monitors;
}

// The picker's rule, judged from outside: xprop reads the type and the state the window
// manager keeps; wmctrl gives the size and the process.
bool offeredByRule(const ListedWindow& w) {
    // The cheap tests come first, so xprop does not run for our own or small windows. The limit
    // itself passes: 80 by 80 is offered, 79 by 200 is not.
    if (w.pid == ::getpid() || w.width < 80 || w.height < 80) return false;
    const std::string id = std::to_string(w.id);
    // xprop takes the id in decimal as well as in hex, so 0x200001 is passed as 2097153.
    const std::string type = run("xprop", {"-id", QString::fromStdString(id), "_NET_WM_WINDOW_TYPE"});
    // A window without a type counts as a normal one. xprop words that in two ways, depending on
    // whether the atom exists on the server at all. The "= " ties the match to the first type in
    // the list, so a window that names another type first is refused. Empty output matches none of
    // the three and refuses the window too.
    const bool typeOk = type.find("not found") != std::string::npos || type.find("no such atom") != std::string::npos ||
                        type.find("= _NET_WM_WINDOW_TYPE_NORMAL") != std::string::npos;
    const std::string state = run("xprop", {"-id", QString::fromStdString(id), "_NET_WM_STATE"});
    // One of the three states is enough to leave the window out. A window with no state property
    // passes, since none of the names occur in xprop's reply, and states such as maximized play no
    // part.
    const bool stateOk = state.find("_NET_WM_STATE_ABOVE") == std::string::npos &&
                         state.find("_NET_WM_STATE_BELOW") == std::string::npos &&
                         state.find("_NET_WM_STATE_HIDDEN") == std::string::npos;
    return typeOk && stateOk;
}

// Owns the X clients of one test and holds the helpers that start them, take screenshots and turn
// the dialog's entries into a comparable set.
class SourcePickerOnX : public ::testing::Test {
protected:
    void SetUp() override { ORVIK_X_SESSION_SET_UP(SourcePickerOnX); }
    void TearDown() override {
        // kill() only sends the signal; the wait lets the process end before its QProcess is
        // destroyed and before the next test looks at the desktop.
        for (auto& p : children_) {
            p->kill();
            p->waitForFinished(5000);
        }
    }
    // Returning from here means that the process runs, not that its window is mapped, which is why
    // the tests then poll wmctrl for the title. A failed ASSERT leaves this helper but not the
    // calling test.
    void start(const QString& tool, const QStringList& args) {
        auto p = std::make_unique<QProcess>();
        p->start(tool, args);
        ASSERT_TRUE(p->waitForStarted(10000)) << tool.toStdString();
        children_.push_back(std::move(p));
    }
    // Grabs the root window with everything on it. The file has to exist afterwards; its content
    // is not compared with anything.
    static void shoot(const std::string& name) {
        const std::string path = (testing::shotFolder("orvik-recorder-shots") / name).string();
        run("import", {"-window", "root", QString::fromStdString(path)});
        EXPECT_TRUE(std::filesystem::exists(path)) << path;
    }
    // A set, because stacking order plays no part in the comparison with wmctrl's list.
    static std::set<std::pair<std::uint32_t, std::string>> shown(const SourcePickerDialog& dialog) {
        std::set<std::pair<std::uint32_t, std::string>> out;
        for (const auto& e : dialog.entries()) out.insert({e.id, e.title});
        return out;
    }
    // Held by pointer because a QProcess can be neither copied nor moved when the vector grows.
    std::vector<std::unique_ptr<QProcess>> children_;
};

TEST_F(SourcePickerOnX, ListsTheWindowsWmctrlListsByTheRuleAndPicksOne) {
    // xterm counts its size in columns and rows but its position in pixels. This one sets no
    // colours and relies on xterm's white default background, which the pixel count below needs.
    // sleep prints nothing, so the text area stays blank.
    start("xterm", {"-title", "picker wide xterm", "-geometry", "90x26+40+40", "-e", "sleep", "300"});
    start("xterm", {"-title", "picker narrow xterm", "-geometry", "40x12+760+60", "-bg", "#203050", "-fg", "white",
                    "-e", "sleep", "300"});
    start("xterm", {"-title", "picker tall xterm", "-geometry", "60x40+1080+300", "-bg", "#f4f0d0", "-e", "sleep", "300"});
    // At 50 by 50 this window is under the 80 pixel limit and must be missing from the dialog.
    start("display", {"-title", "picker tiny window", "-size", "50x50", "xc:orange"});
    const std::vector<std::string> titles = {"picker wide xterm", "picker narrow xterm", "picker tall xterm",
                                             "picker tiny window"};
    ASSERT_TRUE(pumpUntil([&] {
        const auto listed = wmctrlWindows();
        return std::all_of(titles.begin(), titles.end(), [&](const std::string& t) {
            return std::any_of(listed.begin(), listed.end(), [&](const ListedWindow& w) { return w.title == t; });
        });
    }, 20)) << run("wmctrl", {"-l", "-G", "-p"});
    ::usleep(300000);  // let them draw

    Picker picker;
    std::vector<Picker::Answer> answers;
    picker.present(Picker::Mode::window, {}, [&](Picker::Answer a) { answers.push_back(std::move(a)); });
    // An answer at this point would be a refusal or a failure, since a request that opened the
    // dialog stays pending.
    ASSERT_TRUE(answers.empty()) << "the picker did not open";
    SourcePickerDialog* dialog = picker.dialog();
    // Waits for two thumbnail rounds and a live picture for every entry, so that the later checks
    // do not run into tiles that are still blank.
    ASSERT_TRUE(pumpUntil([&] {
        if (!dialog->isVisible() || dialog->thumbnailRounds() < 2) return false;
        for (const auto& e : dialog->entries())
            if (!dialog->hasLivePicture(e.id)) return false;
        return true;
    }, 20));
    // The dialog is the active window, as a dialog the user opened.
    const std::string dialogID = std::to_string(dialog->winId());
    // xdotool prints the id in decimal followed by a newline, so the output is compared from its
    // start. This is polled because the window manager hands over the focus in its own time.
    EXPECT_TRUE(pumpUntil([&] { return run("xdotool", {"getactivewindow"}).find(dialogID) == 0; }, 10))
        << "active: " << run("xdotool", {"getactivewindow"}) << " dialog: " << dialogID;

    // Listed after the dialog opened, so that the dialog's own window is in it and the process
    // rule has something to leave out.
    const std::vector<ListedWindow> listed = wmctrlWindows();
    std::set<std::pair<std::uint32_t, std::string>> expected;
    bool tinyListed = false;
    for (const ListedWindow& w : listed) {
        // The exact size shows that the window manager did not enlarge the window, so the size
        // rule is what keeps it out.
        tinyListed = tinyListed || (w.title == "picker tiny window" && w.width == 50 && w.height == 50);
        if (offeredByRule(w)) expected.insert({w.id, w.title});
    }
    EXPECT_TRUE(tinyListed) << "the 50 by 50 window is on the desktop, only the picker leaves it out";
    EXPECT_TRUE(std::any_of(listed.begin(), listed.end(), [](const ListedWindow& w) { return w.pid == ::getpid(); }))
        << "the dialog itself is a managed window, left out as ours";
    // The three xterms. Without this count, a rule that refused everything and an empty dialog
    // would compare as equal.
    EXPECT_EQ(expected.size(), 3u);
    EXPECT_EQ(shown(*dialog), expected);
    shoot("source-picker-windows.png");

    // Each tile shows its window's own picture: the white xterm that the dialog partly covers
    // stays white in its tile.
    std::uint32_t wideID = 0;
    for (const auto& e : dialog->entries()) {
        EXPECT_TRUE(dialog->hasLivePicture(e.id)) << e.title;
        if (e.title == "picker wide xterm") wideID = e.id;
    }
    const std::optional<QImage> widePicture = dialog->picture(wideID);
    ASSERT_TRUE(widePicture && !widePicture->isNull());
    int white = 0;
    // White has a grey value of 255, and the bound of 235 leaves room for blending when the
    // picture is scaled. More than 97 percent has to be white: of 200 by 100 pixels, at least
    // 19401.
    for (int y = 0; y < widePicture->height(); ++y)
        for (int x = 0; x < widePicture->width(); ++x) white += qGray(widePicture->pixel(x, y)) > 235;
    EXPECT_GT(white, widePicture->width() * widePicture->height() * 97 / 100)
        << "the wide xterm's tile shows something over it";

    std::uint32_t wide = 0;
    for (const auto& e : dialog->entries())
        if (e.title == "picker wide xterm") wide = e.id;
    ASSERT_TRUE(dialog->select(wide));
    dialog->record();
    // record() answers before it returns, so no pumping is needed here.
    ASSERT_EQ(answers.size(), 1u);
    const auto* chosen = std::get_if<Picker::Selection>(&answers[0]);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->source, ScreenRecordingSource::window(wide));
    // A window choice carries a capture filter; the display choices in the tests below carry none.
    ASSERT_TRUE(chosen->filter);
    EXPECT_EQ(chosen->filter->windowID, wide);
    EXPECT_FALSE(dialog->isVisible());

    // A window the coordinator excludes is not offered.
    answers.clear();
    // The answered picker takes a new request without a cancel() in between. The entries are
    // compared straight away because present() has filled the list when it returns.
    picker.present(Picker::Mode::window, {wide}, [&](Picker::Answer a) { answers.push_back(std::move(a)); });
    expected.erase({wide, "picker wide xterm"});
    EXPECT_EQ(shown(*picker.dialog()), expected);
    picker.cancel();
    EXPECT_EQ(answers.size(), 1u);
}

TEST_F(SourcePickerOnX, ListsTheDisplaysXrandrListsAsMonitors) {
    start("xterm", {"-title", "picker backdrop", "-geometry", "100x30+60+60", "-bg", "#2d5a3c", "-fg", "white", "-e",
                    "sleep", "300"});
    ASSERT_TRUE(pumpUntil([&] {
        for (const ListedWindow& w : wmctrlWindows())
            if (w.title == "picker backdrop") return true;
        return false;
    }, 20));
    const std::string listing = run("xrandr", {"--listmonitors"});
    const std::set<std::pair<std::string, std::string>> monitors = listedMonitors(listing);
    // Guards the comparison below, where an empty listing would equal an empty dialog.
    ASSERT_FALSE(monitors.empty()) << listing;

    Picker picker;
    std::vector<Picker::Answer> answers;
    picker.present(Picker::Mode::display, {}, [&](Picker::Answer a) { answers.push_back(std::move(a)); });
    ASSERT_TRUE(answers.empty());
    SourcePickerDialog* dialog = picker.dialog();
    ASSERT_TRUE(pumpUntil([&] { return dialog->isVisible() && dialog->thumbnailRounds() >= 2; }, 20));
    std::set<std::pair<std::string, std::string>> listed;
    // For a display the title is the monitor's name and the detail its pixel size, in the same
    // form that listedMonitors() builds.
    for (const auto& e : dialog->entries()) listed.insert({e.title, e.detail});
    EXPECT_EQ(listed, monitors) << listing;
    shoot("source-picker-displays.png");
    const int rounds = dialog->thumbnailRounds();
    // Counted from the rounds already done, so three further ones must happen while the dialog
    // stays open.
    ASSERT_TRUE(pumpUntil([&] { return dialog->thumbnailRounds() >= rounds + 3; }, 20));
    shoot("source-picker-displays-later.png");

    ASSERT_FALSE(dialog->entries().empty());
    const std::uint32_t first = dialog->entries().front().id;
    ASSERT_TRUE(dialog->select(first));
    dialog->record();
    ASSERT_EQ(answers.size(), 1u);
    const auto* chosen = std::get_if<Picker::Selection>(&answers[0]);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->source, ScreenRecordingSource::display(first));
    EXPECT_FALSE(chosen->filter);
    // The display the dialog names is one the capture layer records.
    EXPECT_NE(platform::capture::CaptureContent::current().display(first), nullptr);
}

// A screen that xrandr splits into two monitors is two displays to the picker, each tile a
// picture of its own half: a green xterm fills most of the right one.
TEST_F(SourcePickerOnX, ListsTheMonitorsXrandrSetsOverOneScreen) {
    // Finds the first monitor at the origin. From "1600/423x1000/265+0+0" it takes 1600 and 1000,
    // so each half becomes 800 by 1000.
    const QRegularExpression whole(R"((\d+)/\d+x(\d+)/\d+\+0\+0)");
    const auto size = whole.match(QString::fromStdString(run("xrandr", {"--listmonitors"})));
    ASSERT_TRUE(size.hasMatch());
    const int width = size.captured(1).toInt() / 2, height = size.captured(2).toInt();
    // xrandr wants pixels and millimetres for both directions, here "800/200x1000/250", with the
    // offset added below.
    const QString half = QStringLiteral("%1/200x%2/250").arg(width).arg(height);
    // The left monitor takes over the output "screen", whose automatic monitor then leaves the
    // listing. The right one is given "none", because an output belongs to one monitor at a time.
    run("xrandr", {"--setmonitor", "left", half + "+0+0", "screen"});
    run("xrandr", {"--setmonitor", "right", half + QStringLiteral("+%1+0").arg(width), "none"});
    // A destructor also runs when an ASSERT leaves the test early. As it is declared before the
    // picker, it is destroyed after it, so the monitors go once the picker is gone.
    struct Restore {
        ~Restore() {
            run("xrandr", {"--delmonitor", "right"});
            run("xrandr", {"--delmonitor", "left"});
        }
    } restore;
    const std::string listing = run("xrandr", {"--listmonitors"});
    const std::string halfSize = std::to_string(width) + " \u00D7 " + std::to_string(height);
    // The extra parentheses keep the preprocessor from splitting the braced set at its commas.
    ASSERT_EQ(listedMonitors(listing), (std::set<std::pair<std::string, std::string>>{{"left", halfSize}, {"right", halfSize}}))
        << listing;
    // Placed ten pixels inside the right half, at x 810 on a 1600 wide screen. Text and background
    // share one colour, so the cursor leaves no other colour in the window.
    start("xterm", {"-title", "picker right monitor", "-geometry", QStringLiteral("200x80+%1+0").arg(width + 10), "-bg",
                    "#00ff00", "-fg", "#00ff00", "-e", "sleep", "300"});
    ASSERT_TRUE(pumpUntil([&] {
        for (const ListedWindow& w : wmctrlWindows())
            if (w.title == "picker right monitor") return true;
        return false;
    }, 20));

    Picker picker;
    std::vector<Picker::Answer> answers;
    picker.present(Picker::Mode::display, {}, [&](Picker::Answer a) { answers.push_back(std::move(a)); });
    SourcePickerDialog* dialog = picker.dialog();
    ASSERT_TRUE(pumpUntil([&] { return dialog->isVisible() && dialog->thumbnailRounds() >= 2; }, 20));
    std::set<std::pair<std::string, std::string>> listed;
    for (const auto& e : dialog->entries()) listed.insert({e.title, e.detail});
    EXPECT_EQ(listed, listedMonitors(listing));
    shoot("source-picker-two-monitors.png");

    // Green is most of the right tile's picture and little of the left one's.
    std::map<std::string, double> green;
    for (const auto& e : dialog->entries()) {
        ASSERT_TRUE(pumpUntil([&] { return dialog->picture(e.id).has_value(); }, 20)) << e.title;
        const QImage picture = dialog->picture(e.id)->convertToFormat(QImage::Format_RGB32);
        // Half of a 1600 by 1000 screen has a ratio of 0.8 and the whole screen 1.6, so a tile
        // showing the whole screen misses the tolerance by far.
        EXPECT_NEAR(double(picture.width()) / std::max(1, picture.height()), double(width) / height, 0.03)
            << e.title << " is not a picture of half the screen";
        int count = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) {
                const QColor c = picture.pixelColor(x, y);
                // Counts strong green only; white also has a high green value but fails on red and
                // blue.
                count += c.green() > 200 && c.red() < 80 && c.blue() < 80 ? 1 : 0;
            }
        green[e.title] = double(count) / std::max(1, picture.width() * picture.height());
    }
    // Two tiles showing the same picture would have equal shares and could not meet both bounds. A
    // missing title reads as 0 from the map and fails here.
    EXPECT_GT(green["right"], 0.5);
    EXPECT_LT(green["left"], 0.05);

    // The right one is recorded as a display the capture knows, at its own rectangle.
    std::uint32_t right = 0;
    for (const auto& e : dialog->entries())
        if (e.title == "right") right = e.id;
    ASSERT_TRUE(dialog->select(right));
    dialog->record();
    ASSERT_EQ(answers.size(), 1u);
    const auto* chosen = std::get_if<Picker::Selection>(&answers[0]);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->source, ScreenRecordingSource::display(right));
    const auto content = platform::capture::CaptureContent::current();
    ASSERT_NE(content.display(right), nullptr);
    // The rectangle is in coordinates of the whole screen, so the right half starts at x 800 and
    // not at 0.
    EXPECT_EQ(content.display(right)->bounds, (platform::capture::CaptureRect{double(width), 0, double(width), double(height)}));
}

}  // namespace
}  // namespace tavlen
