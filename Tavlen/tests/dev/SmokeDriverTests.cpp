// The smoke driver's run inside the application, on a small window and an empty project: the
// report and exit status of good and bad scripts, the change watch's refusal, the input steps
// reaching the widget under the point, the screenshot request files, the menu listing, and the
// deadline that ends the run without a report and leaves no socket behind.
#include "Tavlen/dev/smoke/SmokeDriver.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/timelineview/VideoEditTimelineView.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "model/tests/project/ProjectTestSupport.h"

#include <QAction>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <sys/socket.h>
#include <sys/un.h>

using namespace tavlen;
using namespace tavlen::testing;
namespace fs = std::filesystem;

namespace {

// A project that has grown an observable property the watch does not know.
class GrownProject : public VideoEditProject {
    Q_OBJECT
public:
    using VideoEditProject::VideoEditProject;
signals:
    // No Q_PROPERTY goes with this signal: the signal alone has to be enough for the property to
    // be noticed, and the refusal test expects it under the name "loudness", without the Changed
    // ending.
    void loudnessChanged();
};

// A widget that keeps what reached it.
class Pad : public QWidget {
public:
    using QWidget::QWidget;
    // Filled together with `at` by note(), so index i means the same event in both as long as
    // neither is cleared on its own. The gesture test clears this list but not `at`, and therefore
    // compares counts there, not positions.
    std::vector<QEvent::Type> mouse;
    std::vector<QPoint> wheel;
    std::vector<QPointF> at;

protected:
    void mousePressEvent(QMouseEvent* e) override { note(e); }
    void mouseReleaseEvent(QMouseEvent* e) override { note(e); }
    void mouseDoubleClickEvent(QMouseEvent* e) override { note(e); }
    // Mouse tracking is off by default in a QWidget, so Qt passes on moves while a button is held.
    // A recorded move is therefore part of a drag.
    void mouseMoveEvent(QMouseEvent* e) override { note(e); }
    void wheelEvent(QWheelEvent* e) override {
        wheel.push_back(e->angleDelta());
        // An ignored wheel event would be offered to the parent widget next; accepting it ends the
        // delivery at the pad.
        e->accept();
    }

private:
    void note(QMouseEvent* e) {
        mouse.push_back(e->type());
        at.push_back(e->position());
        e->accept();
    }
};

// GoogleTest builds a new fixture for each test, so project, window and folder are fresh there.
// Within one test they are shared by repeated run() calls, and each call replaces `report`.
class SmokeDriverRun : public ::testing::Test {
protected:
    void SetUp() override {
        // Qt needs the application object before the first widget is made. The environment members
        // below are already constructed by now, so the project starts with the XDG folders
        // pointing into the temporary folder.
        ensureApplication();
        project = std::make_unique<VideoEditProject>(ProjectServices{});
        project->setVisible(false);
        holder = std::make_unique<QMainWindow>();
        win = holder.get();
        win->setObjectName("smokeWindow");
        // A new QMainWindow has no central widget, so the new QWidget is used and becomes the
        // layout's parent; the next line hands it to the window, which then owns it.
        auto* layout = new QVBoxLayout(win->centralWidget() ? win->centralWidget() : new QWidget(win));
        win->setCentralWidget(layout->parentWidget());
        pad = new Pad;
        // The fixed size keeps the input points on the pad: its centre is x = 99, so drags of 40
        // or 50 pixels to the right end at 139 or 149, inside the 200.
        pad->setFixedSize(200, 100);
        layout->addWidget(pad);
        field = new QLineEdit;
        layout->addWidget(field);
        auto* shortcut = new QAction(win);
        shortcut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_K));
        // A QAction's shortcut works in a window once the action belongs to a widget there.
        // Nothing shows this action in a menu; the key test reaches it by the shortcut alone.
        win->addAction(shortcut);
        QObject::connect(shortcut, &QAction::triggered, [this] { ++shortcutHits; });
        QMenu* file = win->menuBar()->addMenu("&File");
        file->addAction("&Open");
        file->addSeparator();
        // The disabled entry and the separator above are there for the menu listing test, which
        // expects a distinct mark for each.
        file->addAction("Close")->setEnabled(false);
        win->resize(400, 300);
        win->show();
        waitUntil([&] { return win->isVisible(); });
    }

    // Runs `script` and answers the exit status; the report is read into `report`.
    int run(const std::string& script, VideoEditProject* on = nullptr, SmokeDriver::Options options = {60, 0.5}) {
        // The stream is a temporary that is destroyed at the end of this statement, so the script
        // is flushed and closed before the driver opens it.
        std::ofstream(tmp / "run.json") << script;
        SmokeDriver driver(tmp / "run.json", out, on ? *on : *project, services, options);
        const int status = driver.run();
        std::ifstream in(out);
        // With exceptions switched off, a report that is missing or not JSON becomes a discarded
        // value instead of a throw, and the calling test's own checks then fail.
        report = nlohmann::json::parse(in, nullptr, false);
        return status;
    }

    // The point of `widget`'s centre as a step writes it: from the window frame's corner.
    std::vector<double> stepPoint(QWidget* widget) {
        // A QRect's centre is a whole number: for the pad's 200 × 100 it is (99, 49) in the pad's
        // own coordinates.
        const QPoint global = widget->mapToGlobal(widget->rect().center());
        // frameGeometry() includes the title bar and borders that geometry() leaves out. With the
        // frame corner at (100, 80) and a global centre of (350, 260), the step point is (250,
        // 180).
        const QPoint corner = win->frameGeometry().topLeft();
        return {double(global.x() - corner.x()), double(global.y() - corner.y())};
    }

    // Entry 0 is the window line; after it each step logs its header and then whatever it has to
    // say. With one line per step, log(2) is the first step's result and log(4) the second's. The
    // index must exist, as the const access does not check it.
    std::string log(std::size_t i) const { return report["log"][i].get<std::string>(); }

    // Has to stay the first member: the two environment paths and `out` are built from it, and
    // members are initialised in the order they are declared.
    TempFolder tmp;
    ScopedEnv data{"XDG_DATA_HOME", (tmp / "data").string()};
    ScopedEnv cache{"XDG_CACHE_HOME", (tmp / "cache").string()};
    fs::path out = tmp / "run.out.json";
    std::unique_ptr<VideoEditProject> project;
    // Declared after `project` so that it is destroyed first: a timeline view placed in the window
    // is built on a reference to the project and must not outlive it.
    std::unique_ptr<QMainWindow> holder;
    QMainWindow* win = nullptr;
    // Owned by the window through its layout, as `field` is; these pointers are for looking at the
    // widgets and must not be deleted.
    Pad* pad = nullptr;
    QLineEdit* field = nullptr;
    int shortcutHits = 0;
    // Left as constructed except in the deadline test, which sets beforeExit.
    SmokeDriver::Services services;
    nlohmann::json report;
};

}  // namespace

TEST(SmokeDriverPlaces, TheReportSitsBesideTheScript) {
    EXPECT_EQ(SmokeDriver::defaultOutput("/tmp/s.json"), fs::path("/tmp/s.out.json"));
    EXPECT_EQ(SmokeDriver::defaultOutput("/tmp/run"), fs::path("/tmp/run.out.json"));
    // Just the last extension gives way to ".out.json"; earlier dots belong to the name.
    EXPECT_EQ(SmokeDriver::defaultOutput("/tmp/a.b.json"), fs::path("/tmp/a.b.out.json"));
}

TEST_F(SmokeDriverRun, AnEmptyScriptReportsTheWindowOnly) {
    ASSERT_EQ(run("[]"), 0);
    ASSERT_TRUE(report.is_object());
    // Comparing the whole array also shows that no step header was logged.
    EXPECT_EQ(report["log"], nlohmann::json::array({"窗口号 " + SmokeDriver::windowNumber(win)}));
    for (const char* empty : {"perf", "cpuMs", "wallMs", "state"}) EXPECT_TRUE(report[empty].empty()) << empty;
    EXPECT_FALSE(report.contains("error"));
    // Written under a temporary name and moved: nothing else is left in the folder.
    std::vector<std::string> names;
    // The XDG data and cache paths lie in this folder too; looking at regular files alone keeps
    // any folders made there out of the list.
    for (const auto& e : fs::directory_iterator(tmp.path()))
        if (e.is_regular_file()) names.push_back(e.path().filename().string());
    // A directory iterator promises no order, so the names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"run.json", "run.out.json"}));
}

TEST_F(SmokeDriverRun, BadScriptsEndWithStatusOneAndTheirMessage) {
    // `headers` tells how far a script got. 0 means it was refused as a whole: the unknown action
    // "nap" stands second, yet the valid wait before it does not start either. 1 means the single
    // step began and then failed. In the "p9" script it is 2: wait and seek began, quit was not
    // reached.
    struct Case {
        std::string script;
        std::string error;        // the whole error, or
        std::string errorPart;    // a part of it
        std::size_t headers;      // step headers logged
    };
    // Several rows rely on the bare fixture: the transition row on a main track without clips, the
    // zoom row on a window without a timeline, the sheet row on no sheet being attached. Adding
    // one of these to SetUp changes their outcome.
    const std::vector<Case> cases = {
        {R"({"action": "wait"})", "", "数组", 0},
        {R"([{"action": "wait", "seconds": 0}, {"action": "nap"}])", "", "nap", 0},
        {R"([{"action": "key", "code": 70000}])", "", "70000", 0},
        {R"([{"action": "click", "at": [1, 2, 3]}])", "click.at 要写成 [x, y]", "", 1},
        {R"([{"action": "drag", "from": [1, 2]}])", "drag.to 要写成 [x, y]", "", 1},
        {R"([{"action": "wait", "seconds": 0}, {"action": "seek", "project": "p9"}, {"action": "quit"}])",
         "p9 没开着、或者没有窗口（先 projectWindow）", "", 2},
        {R"([{"action": "menu", "path": "File"}])", "menu 要写 \"path\": [\"File\", …]", "", 1},
        {R"([{"action": "open", "path": ["File"]}])", "open 要写 \"path\": \"/绝对路径\"", "", 1},
        {R"([{"action": "projectWindow"}])", "projectWindow 要写 \"path\": \"/绝对路径\"", "", 1},
        {R"([{"action": "open", "path": "/nonexistent/none.orvik"}])", "", "none.orvik", 1},
        {R"([{"action": "show", "panel": "Export"}])", "show 的 panel 不认识：Export", "", 1},
        {R"([{"action": "show"}])", "show 的 panel 不认识：nil", "", 1},
        {R"([{"action": "add", "kind": "circle"}])", "add 的 kind 要是 text / shape / blur / filter / transition", "", 1},
        {R"([{"action": "add", "kind": "transition"}])", "add transition：主轨上没有段", "", 1},
        {R"([{"action": "snapshot", "target": "front"}])", "snapshot 的 target 要是 main / sheet / other", "", 1},
        {R"([{"action": "snapshot", "target": "sheet"}])", "snapshot target=sheet：主窗口上没挂着 sheet", "", 1},
        {R"([{"action": "snapshot", "name": "../escape"}])", "", "文件名", 1},
        {R"([{"action": "zoom", "at": [5, 5]}])", "zoom：时间线不在屏幕上", "", 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(run(c.script), 1) << c.script;
        // Has to be an ASSERT: without the key, the next line would ask a null value for a string
        // and throw.
        ASSERT_TRUE(report.contains("error")) << c.script;
        const std::string error = report["error"].get<std::string>();
        if (!c.error.empty()) EXPECT_EQ(error, c.error) << c.script;
        else EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.script << " → " << error;
        std::size_t headers = 0;
        // rfind with position 0 can match at the very start only, so this is a prefix test.
        // Headers look like "第 9 步：quit"; result lines begin differently.
        for (const auto& line : report["log"])
            if (line.get<std::string>().rfind("第 ", 0) == 0) ++headers;
        EXPECT_EQ(headers, c.headers) << c.script;
    }
    // The driver is built by hand here because run() would write the script file again. Even
    // without a script, a report with the error is expected at `out`.
    fs::remove(tmp / "run.json");
    SmokeDriver driver(tmp / "run.json", out, *project, services, {});
    EXPECT_EQ(driver.run(), 1);
    std::ifstream in(out);
    EXPECT_NE(nlohmann::json::parse(in)["error"].get<std::string>().find("脚本读不了"), std::string::npos);
}

TEST_F(SmokeDriverRun, AQuitStopsTheRunAndPerfRecordsMeasureFromTheReset) {
    ASSERT_EQ(run(R"([
        {"action": "perf"},
        {"action": "perfReset"},
        {"action": "toggles", "magnet": true, "snapping": true},
        {"action": "toggles", "magnet": true},
        {"action": "perf"},
        {"action": "perf", "label": "named"},
        {"action": "perf"},
        {"action": "state"},
        {"action": "quit"},
        {"action": "state"},
        {"action": "wait"}
    ])"), 0);
    EXPECT_FALSE(report.contains("error"));
    // The quit is the ninth of eleven steps. Its header being the last entry shows that the state
    // and wait after it did not start.
    EXPECT_EQ(report["log"].back(), "第 9 步：quit");
    EXPECT_EQ(report["perf"].size(), 4u);
    // A record without a label is named by its position among all perf records, labelled ones
    // included: the third is "named", so the fourth is "perf4" and not "perf3".
    for (const char* name : {"perf1", "perf2", "named", "perf4"}) EXPECT_TRUE(report["perf"].contains(name)) << name;
    EXPECT_EQ(report["perf"]["perf1"]["stall:count"], 0);
    EXPECT_EQ(report["wallMs"]["perf1"], 0) << "before any reset the clock starts at the first read";
    // The magnet was switched once; switching it to the value it has counts nothing.
    const std::string setBefore = log(4);
    // Index 4 because perf and perfReset log nothing beyond their headers: window line, three
    // headers, then this line. The step leaves linkage and playhead following alone, so their
    // current values are read from the project.
    EXPECT_EQ(setBefore, "开关：磁吸 true 吸附 true 链接 " + std::string(project->linkageEnabled() ? "true" : "false") +
                             " 播放跟随 " + (project->timelineFollowsPlayhead() ? "true" : "false"));
    // Relies on a new project starting with the magnet off; if it started on, neither toggles step
    // would change anything and there would be no count.
    EXPECT_EQ(report["perf"]["perf2"]["event:project.changed.magnetEnabled"], 1);
    // Both records measure from the same reset and perf4 is taken later, so its processor time
    // cannot be smaller.
    EXPECT_LE(report["cpuMs"]["perf2"].get<double>(), report["cpuMs"]["perf4"].get<double>());
    const auto& state = report["state"]["state1"];
    for (const char* list : {"clips", "texts", "filters", "cueTimes", "translationCueTimes"})
        EXPECT_EQ(state[list], nlohmann::json::array()) << list;
    EXPECT_EQ(state["cues"], 0);
    // The selection is compared as a whole object, so a key added to it or dropped from it fails
    // here as well.
    EXPECT_EQ(state["selection"], (nlohmann::json{{"clips", nlohmann::json::array()}, {"shapes", nlohmann::json::array()},
                                                  {"texts", nlohmann::json::array()}, {"cues", nlohmann::json::array()},
                                                  {"filters", nlohmann::json::array()}, {"marker", ""},
                                                  {"transition", ""}, {"ruler", false}}));
    // Seven of the twelve entries are checked above: five lists, the cue count and the selection.
    // The size catches an entry added to or removed from the rest.
    EXPECT_EQ(state.size(), 12u);
}

TEST_F(SmokeDriverRun, AProjectThatGrewAPropertyIsRefusedBeforeTheFirstStep) {
    GrownProject grown{ProjectServices{}};
    grown.setVisible(false);
    ASSERT_EQ(run(R"([{"action": "wait", "seconds": 0}])", &grown), 1);
    EXPECT_EQ(report["error"], "SmokeProjectChanges.watched 和工程被观察的属性对不上：漏了 [\"loudness\"]，多了 []");
    EXPECT_EQ(report["log"].size(), 1u) << "only the window line: no step ran";
    // The project itself agrees with the list.
    EXPECT_EQ(SmokeProjectChanges::mismatch(SmokeProjectChanges::observableProperties(*project), SmokeProjectChanges::watched()),
              std::nullopt);
    // The first argument is what the project offers, the second what the list names. "a" is only
    // in the first and so counts as left out, "b" only in the second and so as surplus; the shared
    // "state" is not mentioned.
    EXPECT_EQ(SmokeProjectChanges::mismatch({"a", "state"}, {"b", "state"}),
              "SmokeProjectChanges.watched 和工程被观察的属性对不上：漏了 [\"a\"]，多了 [\"b\"]");
}

TEST_F(SmokeDriverRun, ChangesWithinOneTurnCountOnce) {
    SmokeProjectChanges changes;
    changes.install(*project);
    project->setMagnetEnabled(!project->magnetEnabled());
    // The second switch brings back the starting value, yet the count below is 1: what counts is
    // that the property changed during this turn of the event loop, not where it ended up.
    project->setMagnetEnabled(!project->magnetEnabled());
    EXPECT_EQ(changes.counts().at("magnetEnabled"), 1);
    // Ends the turn. Without it the next switch would fall into the same turn and the count would
    // stay at 1.
    QCoreApplication::processEvents();
    project->setMagnetEnabled(!project->magnetEnabled());
    EXPECT_EQ(changes.counts().at("magnetEnabled"), 2);
    project->setMagnetEnabled(project->magnetEnabled());
    // Gives a count that is put off to the event loop its chance to arrive before the check that
    // nothing was added.
    QCoreApplication::processEvents();
    EXPECT_EQ(changes.counts().at("magnetEnabled"), 2) << "the same value is no change";
    // Resetting drops the entries instead of setting them to zero, so at() on a name throws until
    // that property changes again.
    changes.reset();
    EXPECT_TRUE(changes.counts().empty());
}

TEST_F(SmokeDriverRun, InputStepsReachTheWidgetUnderThePoint) {
    const auto p = stepPoint(pad);
    // In these braces a list made up of pairs that each start with a string becomes a JSON object,
    // while {p[0] + 50, p[1]} starts with a number and becomes an array, as the points need.
    const nlohmann::json script = nlohmann::json::array({
        {{"action", "hit"}, {"at", p}},
        {{"action", "click"}, {"at", p}, {"count", 2}},
        {{"action", "drag"}, {"from", p}, {"to", {p[0] + 50, p[1]}}, {"steps", 1}},
        {{"action", "scroll"}, {"at", p}, {"dy", 5}, {"steps", 2}},
        {{"action", "hit"}, {"at", {-500, -500}}},
    });
    ASSERT_EQ(run(script.dump()), 0) << report.dump(2);
    EXPECT_NE(log(2).find("→ Pad ← QWidget ← QMainWindow，acceptsFirstMouse=true"), std::string::npos) << log(2);
    using T = QEvent::Type;
    // Qt's order for a double click: the second press is followed by the double click.
    EXPECT_EQ(pad->mouse, (std::vector<T>{T::MouseButtonPress, T::MouseButtonRelease, T::MouseButtonPress,
                                          T::MouseButtonDblClick, T::MouseButtonRelease, T::MouseButtonPress,
                                          T::MouseMove, T::MouseButtonRelease}));
    // Guards the indexes below: 5 is the drag's press and 6 its single move.
    ASSERT_EQ(pad->at.size(), 8u);
    EXPECT_NEAR(pad->at[6].x() - pad->at[5].x(), 50, 0.5) << "the one dragged event lies at the end point";
    EXPECT_EQ(pad->wheel, (std::vector<QPoint>{{0, 2}, {0, 2}})) << "5 ÷ 2 truncated, twice";
    // Index 7 because click, drag and scroll log just their headers: window line, first header and
    // its result, then four headers.
    EXPECT_EQ(log(7), "(-500.0, -500.0) 什么都没命中");
}

// A gesture is cut into as many events as its step asks for, however many, and into one at the
// least. The run keeps none of its pauses, so thousands of events take no time.
TEST_F(SmokeDriverRun, AGestureIsCutIntoTheStepsItAsksFor) {
    // The timeline shows its rows (and its scroll area) once the project holds something.
    TimelineState state;
    EditClip clip;
    // No such file is made. The clip is there to give the timeline something to show, and its
    // length is stated outright on the next line.
    clip.sourceURL = (tmp / "absent.mp4").string();
    clip.sourceDuration = 10;
    state.mainClips = {clip};
    project->setState(std::move(state));
    auto* timeline = new VideoEditTimelineView(*project, project->clock());
    timeline->setMinimumHeight(120);
    win->centralWidget()->layout()->addWidget(timeline);
    win->resize(700, 500);
    project->setPixelsPerSecond(100);
    // Points are computed from the widgets' places on screen, so the new layout has to be shown
    // before the first step is written.
    ASSERT_TRUE(waitUntil([&] { return timeline->isVisible() && pad->isVisible(); }));
    int zoomSteps = 0;
    QObject::connect(project.get(), &VideoEditProject::pixelsPerSecondChanged, [&] { ++zoomSteps; });
    using T = QEvent::Type;
    const auto count = [](const std::vector<T>& events, T type) {
        return static_cast<std::int64_t>(std::count(events.begin(), events.end(), type));
    };
    struct Case {
        nlohmann::json step;
        std::int64_t events;  // presses, dragged events, wheel events or zoom steps
    };
    // Big counts stand beside zero and negative ones, which come out as one event. The long scroll
    // has dy equal to its steps so that each event carries 10001 ÷ 10001 = 1 and none is cut down
    // to 0.
    const std::vector<Case> cases = {
        {{{"action", "click"}, {"count", 25}}, 25},
        {{{"action", "click"}, {"count", 0}}, 1},
        {{{"action", "drag"}, {"steps", 10001}}, 10001},
        {{{"action", "drag"}, {"steps", 0}}, 1},
        {{{"action", "scroll"}, {"steps", 10001}, {"dy", 10001}}, 10001},
        {{{"action", "scroll"}, {"steps", -3}, {"dy", 6}}, 1},
        {{{"action", "zoom"}, {"steps", 1200}}, 1200},
        {{{"action", "zoom"}, {"steps", 0}}, 1},
    };
    for (const Case& c : cases) {
        pad->mouse.clear();
        pad->wheel.clear();
        project->setPixelsPerSecond(100);
        // Has to come after the line above: going back from 200 to 100 after a zoom emits the same
        // signal and would be counted as a step.
        zoomSteps = 0;
        nlohmann::json step = c.step;
        const std::string action = step["action"];
        // A zoom has to point at the timeline, the other gestures at the pad that records them.
        // The cast gives both branches the common type QWidget*.
        const auto at = stepPoint(action == "zoom" ? static_cast<QWidget*>(timeline) : pad);
        if (action == "drag") {
            step["from"] = at;
            step["to"] = {at[0] + 40, at[1]};
        } else {
            step["at"] = at;
        }
        ASSERT_EQ(run(nlohmann::json::array({step}).dump(), nullptr, {60, 0.5, 0}), 0) << step << report.dump(2);
        // Zoom steps are the starting value; for the other three actions the pad's own record
        // replaces it below.
        std::int64_t made = zoomSteps;
        if (action == "click") made = count(pad->mouse, T::MouseButtonPress);
        if (action == "drag") made = count(pad->mouse, T::MouseMove);
        if (action == "scroll") made = static_cast<std::int64_t>(pad->wheel.size());
        EXPECT_EQ(made, c.events) << step;
        if (action == "zoom") {
            EXPECT_NE(log(2).find("缩放（横向 ×2.0，" + std::to_string(c.events) + " 拍）"), std::string::npos) << log(2);
            // The step names no factor, so this also pins the default of 2: from 100 to 200 pixels
            // per second, with 1200 steps as with one.
            EXPECT_NEAR(project->pixelsPerSecond(), 200, 0.01) << "the factor is reached whatever the steps";
        }
    }
}

TEST_F(SmokeDriverRun, KeysReachTheFocusedWidgetAndShortcutsTakeTheirs) {
    // A widget has the focus only while its window is the active one, so activation is asked for
    // first and the result waited for.
    win->activateWindow();
    field->setFocus();
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    // The first key has characters and no code, the second both; each has to type its letter. The
    // third, with cmd, matches the action from SetUp.
    ASSERT_EQ(run(R"([{"action": "key", "chars": "a"}, {"action": "key", "code": 11, "chars": "b"},
                      {"action": "key", "code": 40, "chars": "k", "flags": ["cmd"]}])"), 0) << report.dump(2);
    // "ab" and not "abk": the shortcut used up the third key before it could reach the field.
    EXPECT_EQ(field->text(), "ab");
    EXPECT_EQ(shortcutHits, 1) << "cmd is the shortcut key, Control here";
}

TEST_F(SmokeDriverRun, AScrollBeyondThirtyTwoBitsFailsItsStepBeforeAnyEvent) {
    const auto p = stepPoint(pad);
    // The first two amounts lie outside the 32-bit range (-3e9 is below -2147483648); the third is
    // a fine amount at a point with no widget under it. That one must stay last, since the error
    // checked after the loop is the last run's.
    for (const nlohmann::json& step : {nlohmann::json{{"action", "scroll"}, {"at", p}, {"dy", 1e300}},
                                       nlohmann::json{{"action", "scroll"}, {"at", p}, {"dx", -3e9}, {"steps", 1}},
                                       nlohmann::json{{"action", "scroll"}, {"at", {-900, -900}}, {"dy", 1}}}) {
        EXPECT_EQ(run(nlohmann::json::array({step}).dump()), 1) << step;
        EXPECT_TRUE(pad->wheel.empty()) << step;
    }
    EXPECT_EQ(report["error"], "scroll：(-900.0, -900.0) 下面没有视图");
    // The largest 32-bit value itself is still accepted.
    EXPECT_EQ(SmokeDriver::scrollAmount(2147483647.0, 1, "dy"), 2147483647);
    // -7 ÷ 2 is -3.5 and is cut toward zero to -3; rounding down would give -4.
    EXPECT_EQ(SmokeDriver::scrollAmount(-7, 2, "dy"), -3);
}

TEST_F(SmokeDriverRun, ASnapshotWritesItsRequestAndWaitsForThePicture) {
    // A harness that answers the "main" request and not the other one.
    QTimer harness;
    // The timer shares the driver's thread, so it can answer only if the driver keeps the event
    // loop turning while it waits. It writes nothing while a main.png exists.
    QObject::connect(&harness, &QTimer::timeout, [&] {
        if (fs::exists(tmp / "main.request") && !fs::exists(tmp / "main.png")) std::ofstream(tmp / "main.png") << "png";
    });
    harness.start(20);
    // With this old picture in place the harness stays idle, so "png" can appear only once the
    // driver has removed the file.
    std::ofstream(tmp / "main.png") << "stale";
    // A snapshot without a name uses "snapshot". Nobody answers it, and the status is still 0: a
    // picture that does not come is logged and skipped, not an error.
    ASSERT_EQ(run(R"([{"action": "snapshot", "name": "main"}, {"action": "snapshot"}])"), 0);
    std::ifstream request(tmp / "main.request");
    const std::string number((std::istreambuf_iterator<char>(request)), {});
    EXPECT_EQ(number, SmokeDriver::windowNumber(win)) << "decimal digits, no line end";
    std::ifstream picture(tmp / "main.png");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(picture)), {}), "png") << "the old picture was taken away first";
    EXPECT_TRUE(fs::exists(tmp / "snapshot.request"));
    EXPECT_EQ(report["log"].back(), "截图 snapshot 等了 1 秒没等到，跳过");
    // Window line, two headers and the skip message; a picture that arrives adds no line.
    EXPECT_EQ(report["log"].size(), 4u);
}

TEST_F(SmokeDriverRun, MenusAreListedAsTheMenuBarHoldsThem) {
    ASSERT_EQ(run(R"([{"action": "menu", "path": ["File"]}, {"action": "menu", "path": ["File", "Nope"]},
                      {"action": "menu", "path": ["Open"]}])"), 0);
    // The ampersands of "&File" and "&Open" are gone from names and paths, the separator is listed
    // as a dash, and the disabled entry carries its mark.
    EXPECT_EQ(log(2), "菜单 File：[\"Open\", \"—\", \"Close（灰）\"]");
    EXPECT_EQ(log(4), "菜单 [\"File\", \"Nope\"]：找不到「Nope」");
    // Open does exist, but inside File: a path has to begin with a title on the menu bar. A path
    // that is not found still leaves the status at 0.
    EXPECT_EQ(log(6), "菜单 [\"Open\"]：找不到「Open」");
}

// The deadline fires while a step still waits: no report is written, the exit status is 3, and
// what a next launch would trip over (a socket file) is gone.
TEST_F(SmokeDriverRun, TheDeadlineEndsWithoutReportAndLeavesNoSocket) {
    // In this style the test program is started anew and runs this test from the top to the dying
    // statement, instead of going on in a fork of a process that already runs Qt.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The dying run is this test started again in a new process: it finds this run's folder here.
    std::optional<ScopedEnv> folder;
    // The first process sets the variable; the one started from it inherits it and leaves it
    // alone. Its own fixture has a different temporary folder, so `here` is what both agree on.
    if (!std::getenv("ORVIK_SMOKE_DEADLINE_FOLDER")) folder.emplace("ORVIK_SMOKE_DEADLINE_FOLDER", tmp.path().string());
    const fs::path here = std::getenv("ORVIK_SMOKE_DEADLINE_FOLDER");
    const fs::path socketFile = here / "mcp.sock";
    const fs::path report = here / "deadline.out.json";
    // Binding alone creates the socket file, which is all the test needs, so nothing listens on
    // it.
    auto listen = [&] {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketFile.c_str());
        return fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    };
    // The block runs in the new process only. Status 9 means the socket could not be made and 0
    // that run() came back by itself; 3 is the deadline of 1 second cutting off the 30 second
    // wait. The message has to appear on stderr.
    EXPECT_EXIT(
        {
            if (!listen()) std::_Exit(9);
            services.beforeExit = [&] { ::unlink(socketFile.c_str()); };
            std::ofstream(here / "deadline.json") << R"([{"action": "perfReset"}, {"action": "wait", "seconds": 30}])";
            SmokeDriver driver(here / "deadline.json", report, *project, services, {1, 1});
            driver.armDeadline();
            driver.run();
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(3), "SmokeDriver: 1 秒还没跑完，退出");
    EXPECT_FALSE(fs::exists(report));
    // A socket file outlives the process that bound it, so its absence shows that beforeExit was
    // called on the way out.
    EXPECT_FALSE(fs::exists(socketFile));
}

#include "SmokeDriverTests.moc"
