// A scripted run opens and closes the sheets of every editor on screen through one channel,
// and each editor hands its appearance to the start-up hook after its own appearance work.
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/shell/SmokeUIRequests.h"
#include "Tavlen/editor/shell/VideoEditView.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tavlen;
using namespace tavlen::testing;

namespace {

// One editor with a project of its own. The view is built on a reference to that project, so the
// project is made first and has to outlive the view.
struct Editor {
    std::unique_ptr<VideoEditProject> project;
    std::unique_ptr<VideoEditView> view;
    explicit Editor(EditorHost host, EditorServices services = {}) {
        ensureApplication();
        project = std::make_unique<VideoEditProject>();
        view = std::make_unique<VideoEditView>(*project, host, nullptr, std::move(services));
    }
    // Resetting the view here ends it before the project, and would still do so if the two members
    // were declared in another order.
    ~Editor() { view.reset(); }
    // The export sheet comes first and the subtitle panel second, the order the expected pairs
    // below are written in.
    std::pair<bool, bool> sheets() const { return {view->showsExportSheet(), view->showsSubtitlePanel()}; }
};

}  // namespace

TEST(SmokeUIRequests, EveryEditorOnScreenAppliesEachWord) {
    Editor main(EditorHost::mainWindow), window(EditorHost::projectWindow);
    using Sheets = std::pair<bool, bool>;
    // The state expected after a word, given what the words before it left: "subtitles" gives
    // {true, true} while the export sheet is still open, but {false, true} after a "dismiss".
    struct Step {
        const char* word;
        Sheets after;
    };
    // Unknown words, and known ones in another case, change nothing.
    const Step steps[] = {{"export", {true, false}},   {"Export", {true, false}}, {"subtitles", {true, true}},
                          {"record", {true, true}},    {"dismiss", {false, false}}, {"subtitles", {false, true}},
                          {"dismiss", {false, false}}, {"", {false, false}}};
    for (const Step& s : steps) {
        // One send has to reach both editors. The switches are read straight after it with no turn
        // of the event loop, so a queued delivery would fail here.
        SmokeUIRequests::shared().send(QString::fromUtf8(s.word));
        EXPECT_EQ(main.sheets(), s.after) << s.word;
        EXPECT_EQ(window.sheets(), s.after) << s.word;
    }
}

TEST(SmokeUIRequests, DismissClosesTheExportSheetFirstAndAGoneEditorHearsNothing) {
    auto gone = std::make_unique<Editor>(EditorHost::projectWindow);
    Editor editor(EditorHost::mainWindow);
    std::vector<std::string> order;
    QObject::connect(editor.view.get(), &VideoEditView::showsExportSheetChanged, [&] { order.push_back("export"); });
    QObject::connect(editor.view.get(), &VideoEditView::showsSubtitlePanelChanged, [&] { order.push_back("subtitles"); });
    editor.view->setShowsSubtitlePanel(true);
    editor.view->setShowsExportSheet(true);
    // Opening the two sheets has already announced itself; without this the list would hold those
    // entries as well as the closing ones.
    order.clear();
    // Destroyed while the channel lives on, so the next send goes out after a listener has gone.
    gone.reset();
    SmokeUIRequests::shared().send("dismiss");
    EXPECT_EQ(order, (std::vector<std::string>{"export", "subtitles"}));
    // Setting a switch to what it holds announces nothing.
    SmokeUIRequests::shared().send("dismiss");
    EXPECT_EQ(order.size(), 2u);
}

TEST(SmokeUIRequests, TheStartUpHookRunsLastOnEveryAppearance) {
    std::vector<bool> monitorInstalled;
    // Null until the editor is built. The hook reads through it, so the hook must not run before
    // the first appear().
    VideoEditView* shown = nullptr;
    EditorServices services;
    services.editorDidAppear = [&](VideoEditProject& p) {
        EXPECT_EQ(&p, &shown->project());
        monitorInstalled.push_back(shown->hasKeyMonitor());
    };
    Editor editor(EditorHost::mainWindow, services);
    shown = editor.view.get();
    editor.view->appear();
    editor.view->disappear();
    editor.view->appear();
    // Two entries mean one call of the hook for each appear(), and none from disappear(). Both are
    // true because the key monitor was already in place when the hook ran.
    EXPECT_EQ(monitorInstalled, (std::vector<bool>{true, true}));
    // An editor without the hook appears as before.
    Editor plain(EditorHost::projectWindow);
    plain.view->appear();
    EXPECT_TRUE(plain.view->hasKeyMonitor());
}
