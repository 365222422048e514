/*
 * Drives the application shell in one process: launch arguments, files handed over, window
 * routing, the settings window, single-instance forwarding, quitting and the menus. Cases build
 * real windows, delegates and registries, prod them with calls, Qt events or a second thread, and
 * read the outcome from process-wide objects such as MainWindowState::shared() and the encode
 * queues. Files travel from a drop or from openFiles through a hand-off into a tool's queue, so an
 * empty hand-off and a filled queue together show that they arrived. Because that state outlives a
 * case, the Shell fixture resets the section and the hand-offs around each one, while queues and
 * the batch model are emptied by the cases that fill them.
 */
#include "Tavlen/tools/burnin/BurnInView.h"
#include "Tavlen/app/launch/AppDelegate.h"
#include "Tavlen/app/interface/AppLanguage.h"
#include "Tavlen/app/windows/MainWindowView.h"
#include "Tavlen/app/windows/ProjectCommands.h"
#include "Tavlen/app/windows/ProjectWindowController.h"
#include "Tavlen/app/settings/SettingsWindowView.h"
#include "Tavlen/app/launch/SingleInstance.h"
#include "Tavlen/editor/workspace/MainWindowState.h"
#include "Tavlen/editor/workspace/OpenProjects.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/shell/VideoEditView.h"
#include "Tavlen/editor/toolbar/VideoEditWorkbenchToolbar.h"
#include "Tavlen/media/optimized/OptimizedMediaStore.h"
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/tests/app/AppTestSupport.h"
#include "Tavlen/tests/app/HeldProxyQueue.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "model/tests/project/ProjectTestSupport.h"
#include "Tavlen/tools/EncodeQueue.h"
#include "Tavlen/tools/BatchConvertModel.h"
#include "Tavlen/tools/batch/BatchConvertView.h"
#include "Tavlen/tools/compress/CompressView.h"

#include <QComboBox>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QListWidget>
#include <QStackedWidget>
#include <QToolBar>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <future>
#include <map>
#include <thread>

namespace fs = std::filesystem;
using namespace tavlen;
using namespace tavlen::testing;

namespace {

// Any case that touches the shared section, the hand-offs or the settings belongs on this fixture;
// otherwise it starts from whatever the case before it left behind.
class Shell : public ::testing::Test {
protected:
    void SetUp() override {
        isolateSettings();
        MainWindowState::shared().setSection(ToolSection::videoEdit);
        // takeAll empties a hand-off as it returns the contents, so ignoring the result is what
        // discards the leftovers.
        CompressHandoff::shared().takeAll();
        BurnInHandoff::shared().takeAll();
    }
    void TearDown() override {
        // What a case left to deleteLater (a closed window, a dropped project) must go before
        // the next case's events reach it with its registry gone.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Runs after the deferred deletes, so the next case still finds videoEdit and empty
        // hand-offs even if a dying window touched them.
        SetUp();
    }
};

// Only strings are joined: "a.mp4" becomes /media/a.mp4, and nothing is created on disk.
std::vector<fs::path> paths(std::initializer_list<const char*> names) {
    std::vector<fs::path> out;
    for (const char* n : names) out.emplace_back(std::string("/media/") + n);
    return out;
}

}  // namespace

TEST(ToolSections, LaunchArgumentAndRawValues) {
    struct Case {
        std::vector<std::string> arguments;
        ToolSection expected;
    };
    // The value may follow as its own argument or after an equals sign. Matching is exact in case,
    // so "BurnIn" falls back to videoEdit, and so does an option whose value is missing.
    const Case cases[] = {{{"orvik"}, ToolSection::videoEdit},
                          {{"orvik", "-mainWindowSection", "batchConvert"}, ToolSection::batchConvert},
                          {{"orvik", "--mainWindowSection=compress", "a.orvik"}, ToolSection::compress},
                          {{"orvik", "-mainWindowSection", "BurnIn"}, ToolSection::videoEdit},
                          {{"orvik", "-mainWindowSection"}, ToolSection::videoEdit}};
    for (const Case& c : cases) EXPECT_EQ(MainWindowState::sectionFromArguments(c.arguments), c.expected) << c.arguments.size();
    EXPECT_EQ(toolSectionFromRaw("burnIn"), ToolSection::burnIn);
    // The raw lookup reports an unknown name as nullopt; the fallback to videoEdit belongs to
    // sectionFromArguments.
    EXPECT_EQ(toolSectionFromRaw("videoedit"), std::nullopt);
}

TEST_F(Shell, HandOffsAppendAndTakeAll) {
    auto [v0, s0] = BurnInHandoff::shared().takeAll();
    EXPECT_TRUE(v0.empty() && s0.empty());
    CompressHandoff::shared().append(paths({"a.mp4"}));
    CompressHandoff::shared().append(paths({"b.mov", "c.mkv"}));
    // The second append adds to the first instead of replacing it, and the order of arrival is
    // kept: one file, then two, come out as a, b, c.
    EXPECT_EQ(CompressHandoff::shared().takeAll(), paths({"a.mp4", "b.mov", "c.mkv"}));
    EXPECT_TRUE(CompressHandoff::shared().pendingVideos().empty());
}

TEST_F(Shell, FilesHandedOverGoWhereTheyBelong) {
    struct Case {
        std::vector<fs::path> files;
        std::vector<fs::path> compress, burnVideos, burnSubtitles;
        ToolSection section;
    };
    // One kind of file decides for the whole batch. A project file selects the editor and the
    // clip.mp4 beside it goes to no tool; a subtitle file sends the videos along with it to Burn
    // In; videos alone go to Compress; a batch with none of these changes nothing.
    const Case cases[] = {
        {paths({"clip.mp4", "film.ORVIK", "other.orvik"}), {}, {}, {}, ToolSection::videoEdit},
        {paths({"old.tavlenproj"}), {}, {}, {}, ToolSection::videoEdit},
        {paths({"a.srt"}), {}, {}, paths({"a.srt"}), ToolSection::burnIn},
        {paths({"a.mp4", "b.vtt", "c.mov"}), {}, paths({"a.mp4", "c.mov"}), paths({"b.vtt"}), ToolSection::burnIn},
        {paths({"a.mp4", "b.mov"}), paths({"a.mp4", "b.mov"}), {}, {}, ToolSection::compress},
        {paths({"letter.pdf", "photo.png"}), {}, {}, {}, ToolSection::videoEdit},
    };
    OpenProjects registry;
    AppDelegate delegate(registry);
    // The delegate is not given this window. It takes part by following the shared section and the
    // hand-offs, so it has to exist before openFiles is called.
    auto* main = new MainWindowView;
    for (const Case& c : cases) {
        // The rows share one fixture and one window, so the reset between cases has to be repeated
        // by hand between rows.
        SetUp();
        // No row expects batchConvert as its target, so starting there makes a switch visible and
        // lets the last row show that the section stayed put.
        MainWindowState::shared().setSection(ToolSection::batchConvert);
        delegate.openFiles(c.files);
        // Two kinds of row carry videoEdit: project files, which must select it, and the
        // letter.pdf row, where it stands for "no tool chosen". The .pdf test tells them apart, so
        // the check at the end of the loop expects batchConvert for that row.
        const bool project = c.section == ToolSection::videoEdit && c.files.front().extension() != ".pdf";
        // The compress tool comes forward and takes its videos into its queue at once.
        std::vector<fs::path> compressed;
        for (const EncodeItem& i : main->compressView()->queue().items()) compressed.push_back(i.inputURL);
        EXPECT_EQ(compressed, c.compress) << c.files.front();
        EXPECT_TRUE(CompressHandoff::shared().pendingVideos().empty()) << c.files.front();
        // The next row compares the whole queue with its own files, so this row's items must be
        // gone by then, whether they are waiting or already being worked on.
        main->compressView()->queue().cancelAll();
        main->compressView()->queue().clearCompleted();
        // So does the Burn In tool, once the hand-off holds its subtitle files too: its videos land
        // in its queue, its subtitle files are taken as well.
        QCoreApplication::processEvents();
        std::vector<fs::path> burned;
        for (const EncodeItem& i : main->burnInView()->queue().items()) burned.push_back(i.inputURL);
        EXPECT_EQ(burned, c.burnVideos) << c.files.front();
        EXPECT_TRUE(BurnInHandoff::shared().pendingVideos().empty()) << c.files.front();
        EXPECT_TRUE(BurnInHandoff::shared().pendingSubtitles().empty()) << c.files.front();
        (void)c.burnSubtitles;
        main->burnInView()->queue().cancelAll();
        main->burnInView()->queue().clearCompleted();
        // The main window follows the hand-offs; a project file selects the editor.
        EXPECT_EQ(MainWindowState::shared().section(), project || c.section != ToolSection::videoEdit ? c.section
                                                                                                    : ToolSection::batchConvert)
            << c.files.front();
    }
    // Deleted by hand so that the window is gone before TearDown resets the section and hand-offs
    // it follows.
    delete main;
    QCoreApplication::processEvents();
}

TEST_F(Shell, TheMainWindowRoutesDropsAndPendingFiles) {
    MainWindowView main;
    EXPECT_EQ(main.objectName(), "main");
    EXPECT_EQ(main.size(), QSize(1180, 760));
    EXPECT_EQ(MainWindowView::find(), &main);
    auto* stack = main.findChild<QStackedWidget*>("toolStack");
    ASSERT_NE(stack, nullptr);

    // One subtitle file among the drop is enough to choose Burn In. Of the three files two become
    // queue items: the videos are the items, and c.srt is not counted among them.
    main.routeDroppedFiles(paths({"a.mp4", "b.mov", "c.srt"}));
    EXPECT_EQ(MainWindowState::shared().section(), ToolSection::burnIn);
    EXPECT_EQ(main.burnInView()->queue().items().size(), 2u) << "the Burn In tool took the videos";
    EXPECT_EQ(stack->currentWidget(), static_cast<QWidget*>(main.burnInView()));
    main.burnInView()->queue().cancelAll();
    main.burnInView()->queue().clearCompleted();
    main.routeDroppedFiles(paths({"photo.png", "notes.pdf"}));
    EXPECT_EQ(MainWindowState::shared().section(), ToolSection::burnIn) << "nothing usable changes nothing";

    // Both tools waiting: the window ends on the compress tool.
    CompressHandoff::shared().append(paths({"x.mp4"}));
    // No event turn stands between the append and this check: the window has to switch sections
    // before append returns.
    EXPECT_EQ(MainWindowState::shared().section(), ToolSection::compress);
    EXPECT_EQ(stack->currentWidget()->objectName(), "compressTool");
    MainWindowState::shared().setSection(ToolSection::videoEdit);
    EXPECT_EQ(stack->currentWidget(), main.editorPlace());
}

TEST_F(Shell, TheBatchConvertSectionKeepsItsListAcrossToolSwitches) {
    MainWindowView main;
    auto* stack = main.findChild<QStackedWidget*>("toolStack");
    ASSERT_NE(stack, nullptr);
    MainWindowState::shared().setSection(ToolSection::batchConvert);
    ASSERT_EQ(stack->currentWidget(), main.batchConvertView());
    EXPECT_EQ(stack->currentWidget()->objectName(), "batchConvertTool");
    BatchConvertModel& model = BatchConvertModel::shared();
    // The view must work on the shared model and not on a copy, since the case edits the model
    // directly and then reads the result from the view's widgets.
    ASSERT_EQ(&main.batchConvertView()->model(), &model) << "the application's one model";
    // The model belongs to the process and may already hold entries, which would spoil the count
    // of one below.
    model.clear();
    model.add("/tmp/talk.en.srt");
    model.setTarget(SubtitleFormat::vtt);
    // Leaving for another tool and coming back is the point of the case: the list and the chosen
    // target must both survive the page being hidden.
    MainWindowState::shared().setSection(ToolSection::compress);
    MainWindowState::shared().setSection(ToolSection::batchConvert);
    EXPECT_EQ(main.batchConvertView()->list()->count(), 1);
    EXPECT_EQ(main.batchConvertView()->targetPicker()->currentText(), "VTT");
    // The model outlives this window, so the list is emptied and the target left on srt for
    // whatever runs next.
    model.clear();
    model.setTarget(SubtitleFormat::srt);
    MainWindowState::shared().setSection(ToolSection::videoEdit);
}

TEST_F(Shell, TheToolsToolbarDrawsTheSharedButtonsAtTheEditorToolbarsSize) {
    // Switching between the editor and a tool swaps the two toolbars; the settings button and
    // the More menu they share must not change size.
    MainWindowView main;
    auto* tools = main.findChild<QToolBar*>("workbenchToolbar");
    ASSERT_NE(tools, nullptr);
    VideoEditProject project;
    // A toolbar over a throwaway project is enough here, because its icon size is all that gets
    // compared.
    VideoEditWorkbenchToolbar editor(project, {}, {});
    EXPECT_EQ(tools->iconSize(), editor.iconSize());
}

TEST_F(Shell, SettingsWindowCategoriesAndTheRestartNote) {
    EXPECT_EQ(SettingsCategories::fromRaw("pellam"), SettingsCategory::pellam);
    // Raw names are matched exactly: "General" with a capital is no category, although a general
    // category exists.
    EXPECT_EQ(SettingsCategories::fromRaw("General"), std::nullopt);
    AppLanguageStore& language = AppLanguageStore::shared();
    // The note depends on the stored language, so the starting point is fixed before the window is
    // built.
    language.setLanguage(AppLanguage::system);
    SettingsWindowView window;
    EXPECT_EQ(window.size(), QSize(750, 520));
    EXPECT_EQ(window.selection(), SettingsCategory::general);
    EXPECT_EQ(window.row(SettingsCategory::pellam)->objectName(), "settings-category-pellam");
    EXPECT_EQ(window.row(SettingsCategory::general)->objectName(), "settings-category-general");
    // The product name under the categories is a caption: smaller than their text.
    auto* product = window.findChild<QLabel*>("settingsProductName");
    ASSERT_NE(product, nullptr);
    EXPECT_EQ(product->text(), "Orvik");
    // Compared in points. QFont::pointSizeF returns -1 for a font sized in pixels, so both widgets
    // have to keep point sizes for the comparison to mean anything.
    EXPECT_LT(product->font().pointSizeF(), window.row(SettingsCategory::general)->font().pointSizeF());
    // A child of a hidden window reports isVisible() as false whatever its own state, so without
    // show() the first check on the note would prove nothing and the later one for Spanish would
    // fail.
    window.show();
    auto* note = window.findChild<QLabel*>("restartNote");
    ASSERT_NE(note, nullptr);
    EXPECT_FALSE(note->isVisible());

    language.setLanguage(AppLanguage::spanish);
    EXPECT_TRUE(note->isVisible()) << "Spanish is not the process language";
    EXPECT_EQ(window.windowTitle(), "Ajustes") << "the window's own text switches at once";
    // Going back hides the note again, and it also returns the shared language store to the system
    // setting for later cases.
    language.setLanguage(AppLanguage::system);
    EXPECT_FALSE(note->isVisible());

    // The whole row takes the click, not only its text.
    QPushButton* cache = window.row(SettingsCategory::cache);
    EXPECT_GE(cache->width(), 164 - 16);
    cache->click();
    EXPECT_EQ(window.selection(), SettingsCategory::cache);
    EXPECT_NE(window.findChild<QComboBox*>("settings-theme"), nullptr);
    SettingsWindowView again;
    EXPECT_EQ(again.selection(), SettingsCategory::general) << "every new window starts on General";
}

TEST_F(Shell, ASecondLaunchHandsItsFilesToTheFirst) {
    TempFolder tmp;
    const fs::path socket = tmp / "run/orvik-instance.sock";
    {
        SingleInstance first(socket);
        // Forwarding an empty list works as a probe: it tells whether anybody answers at that path
        // without delivering files.
        EXPECT_FALSE(first.forward({})) << "nobody listens yet";
        ASSERT_TRUE(first.listen());
        std::vector<fs::path> received;
        bool got = false;
        // The slot has no context object, so Qt calls it directly in the thread that emits the
        // signal.
        QObject::connect(&first, &SingleInstance::filesReceived, [&](std::vector<fs::path> files) {
            received = std::move(files);
            got = true;
        });
        std::optional<SingleInstance::Start> second;
        // The second launch waits for an answer, so it runs on a thread of its own and leaves this
        // one free for the first instance. The space in "b c.mp4" checks that a path arrives as
        // one piece.
        std::thread launch([&] { second = SingleInstance(socket).start({"/films/a.orvik", "/films/b c.mp4"}); });
        EXPECT_TRUE(waitUntil([&] { return got; }));
        // The join has to come before second is read: the optional is written by the other thread
        // and has no lock of its own.
        launch.join();
        EXPECT_EQ(second, SingleInstance::Start::forwarded);
        EXPECT_EQ(received, (std::vector<fs::path>{"/films/a.orvik", "/films/b c.mp4"}));
        first.close();
        EXPECT_FALSE(fs::exists(socket)) << "quitting removes the socket file";
    }

    // A plain file where the socket should be is not trusted; a socket left by a crashed
    // instance is replaced.
    writeFile(socket, "not a socket");
    EXPECT_FALSE(SingleInstance(socket).forward({}));
    fs::remove(socket);
    // Binding and then closing without an unlink leaves the socket's file on disk with nobody
    // behind it, which is just what a process that died would leave.
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The address starts zeroed and the copy stops one byte short of the array, so the path stays
    // terminated whatever its length.
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    // The file exists but nobody listens on it, so a connection is refused and forward has to
    // report false instead of waiting for an answer.
    EXPECT_FALSE(SingleInstance(socket).forward({}));
    SingleInstance restarted(socket);
    // Binding to a path that already exists fails, so listen() can succeed here only if the stale
    // file is cleared away first.
    EXPECT_TRUE(restarted.listen());
}

// A data folder too deep for a socket's path still gets an instance of its own: a second launch
// there forwards to its own first, not to another deep folder's.
TEST_F(Shell, EachDeepFolderForwardsToItsOwnInstance) {
    TempFolder tmp;
    // Long enough whatever the temp folder is: the separator and 90 letters make 91 characters,
    // and "/a/run/orvik-instance.sock" adds 26, giving 117 against the 108 bytes that sun_path has
    // on Linux.
    const std::string deep(90, 'd');
    const fs::path socketA = tmp / deep / "a/run/orvik-instance.sock";
    const fs::path socketB = tmp / deep / "b/run/orvik-instance.sock";
    // The comparison includes equality because the terminating zero needs a byte too: a path
    // exactly as long as the array already does not fit.
    ASSERT_GE(socketA.string().size(), sizeof(sockaddr_un{}.sun_path));
    SingleInstance firstA(socketA);
    SingleInstance firstB(socketB);
    ASSERT_TRUE(firstA.listen());
    ASSERT_TRUE(firstB.listen());
    EXPECT_NE(firstA.socketPath(), firstB.socketPath());
    // An ordinary file is not bound by the socket limit, so the lock stays in the deep folder even
    // though the socket has moved.
    EXPECT_EQ(firstA.lockPath(), socketA.parent_path() / "orvik-instance.lock");

    std::vector<fs::path> gotA, gotB;
    bool doneA = false;
    QObject::connect(&firstA, &SingleInstance::filesReceived, [&](std::vector<fs::path> files) {
        gotA = std::move(files);
        doneA = true;
    });
    QObject::connect(&firstB, &SingleInstance::filesReceived, [&](std::vector<fs::path> files) { gotB = std::move(files); });
    std::optional<SingleInstance::Start> second;
    std::thread launch([&] { second = SingleInstance(socketA).start({"/films/a.orvik"}, std::chrono::seconds(10)); });
    EXPECT_TRUE(waitUntil([&] { return doneA; }));
    launch.join();
    EXPECT_EQ(second, SingleInstance::Start::forwarded);
    EXPECT_EQ(gotA, (std::vector<fs::path>{"/films/a.orvik"}));
    // B is listening all the while, so files sent to the wrong instance would have a place to show
    // up.
    EXPECT_TRUE(gotB.empty());
    // Read before close(), so that the check on the removed file does not depend on what
    // socketPath() returns afterwards.
    const fs::path shortA = firstA.socketPath();
    firstA.close();
    EXPECT_FALSE(fs::exists(shortA)) << "quitting removes the moved socket too";
}

// The lock, not the socket, decides who serves: a launch that finds the lock taken by one still
// starting (no socket yet, or a stale one) neither removes the socket nor listens, and waits for
// the holder to answer; once the holder is gone it takes over.
TEST_F(Shell, OnlyTheLockHolderMakesTheSocket) {
    TempFolder tmp;
    const fs::path socket = tmp / "run/orvik-instance.sock";
    // Held by pointer so that the holder can be ended at a chosen moment below, by reset(), and
    // not at the end of the case.
    auto starting = std::make_unique<SingleInstance>(socket);
    ASSERT_TRUE(starting->claim());
    // Only the owner may enter the folder. The mask keeps the nine permission bits and drops
    // set-group-id and sticky, which a folder can inherit from its parent and which would upset
    // the comparison.
    EXPECT_EQ(fs::status(socket.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socket.c_str(), sizeof address.sun_path - 1);
    // Puts a dead socket under the holder's name, so the late launch meets the tempting case: a
    // file that nobody answers behind and that it could remove.
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(stale);
    struct stat before {};
    ASSERT_EQ(::lstat(socket.c_str(), &before), 0);

    SingleInstance late(socket);
    EXPECT_FALSE(late.claim());
    EXPECT_FALSE(late.listen());
    // The wait is cut to 200 ms because no answer can come: the holder has claimed the lock and
    // does not listen.
    EXPECT_EQ(late.start({}, std::chrono::milliseconds(200)), SingleInstance::Start::unanswered);
    struct stat after {};
    ASSERT_EQ(::lstat(socket.c_str(), &after), 0) << "the late launch left the holder's socket alone";
    // Existence alone would not show a socket that was removed and bound again; such a file would
    // normally have another inode number.
    EXPECT_EQ(after.st_ino, before.st_ino);

    starting.reset();  // the holder ends without ever serving
    // The same object is used again on purpose: having failed to claim the lock and timed out must
    // not stop it from taking over once the lock is free.
    EXPECT_EQ(late.start({}, std::chrono::milliseconds(200)), SingleInstance::Start::serving);
    // Three states in one value: -1 while the other thread is still working, 0 for no answer, 1
    // for answered. It is atomic because this thread polls it before the join.
    std::atomic<int> forwarded{-1};
    std::thread next([&] { forwarded = SingleInstance(socket).forward({}) ? 1 : 0; });
    EXPECT_TRUE(waitUntil([&] { return forwarded.load() >= 0; }));
    next.join();
    EXPECT_EQ(forwarded.load(), 1) << "the new holder serves";
}

TEST_F(Shell, QuitStopsAtTheFirstRefusalAndEditCommandsFollowTheTarget) {
    auto question = std::make_shared<FakeQuestion>();
    question->answer = 2;  // Cancel
    OpenProjects registry;
    ProjectServices services;
    services.question = question;
    registry.setProjectServices(services);
    registry.setAIActivity([](const VideoEditProject&) { return std::optional<double>(1); });
    // Real project windows are made here, since the case later casts the registry's host to
    // ProjectWindowController and checks its minimum size.
    registry.setWindowMaker([&registry](VideoEditProject& p, OpenProjects::ClosedCallback closed) {
        return static_cast<ProjectWindowHost*>(new ProjectWindowController(p, std::move(closed), registry));
    });
    registry.newProject(registry.primary());
    registry.newProject(registry.primary());
    ASSERT_EQ(registry.others().size(), 2u);
    // The two further projects get a clip so that quitting has something to ask about. The primary
    // stays empty and agrees without a question, so the first Cancel comes from the second project
    // and the count stops at 1.
    for (VideoEditProject* p : registry.others()) {
        p->mutate([](TimelineState& s) {
            EditClip clip;
            clip.sourceDuration = 2;
            s.mainClips = {clip};
        });
    }
    AppDelegate delegate(registry);
    EXPECT_EQ(delegate.quitDecision(), AppDelegate::QuitReply::cancel);
    EXPECT_EQ(question->asked, 1) << "the primary agreed, the second refused, the third was never asked";

    MainWindowState::shared().setSection(ToolSection::compress);
    EXPECT_FALSE(delegate.routesEditCommands()) << "a tool is shown and no project window is key";
    EXPECT_EQ(&delegate.commandTarget(), &registry.primary());
    VideoEditProject* second = registry.others()[0];
    auto* window = qobject_cast<ProjectWindowController*>(registry.window(second));
    ASSERT_NE(window, nullptr);
    EXPECT_GE(window->minimumSize().width(), 900);
    EXPECT_GE(window->minimumSize().height(), 580);
    // A key project window takes the edit commands for its own project even while the main window
    // shows a tool; before this call the target was the primary project and nothing was routed.
    registry.projectWindowBecameKey(*second);
    EXPECT_TRUE(delegate.routesEditCommands());
    EXPECT_EQ(&delegate.commandTarget(), second);
    // The section is that of the main window, whichever project window is key. No launch services
    // were set in this case, so nothing reports playback.
    EXPECT_EQ(delegate.stallContext(), "section=compress playing=false");
}

namespace {
// Plays the recorder's side of a quit. The flags choose between a recorder that lets the quit go
// on at once and one that holds it back until the case calls the reply it kept.
class FakeRecorder : public RecorderTermination {
public:
    bool busy = true;
    bool settlesAtOnce = false;  // a countdown or set-up: abandoned, the quit goes on
    std::function<void(bool)> pending;
    bool isBusy() const override { return busy; }
    // True means that the quit may continue now and the reply will not be used. False means that
    // the answer comes later through reply, so it must be kept; dropping it would leave the quit
    // undecided.
    bool prepareForTermination(std::function<void(bool)> reply) override {
        if (settlesAtOnce) return true;
        pending = std::move(reply);
        return false;
    }
};
}  // namespace

TEST_F(Shell, ARecordingDefersTheQuitAndACountdownDoesNot) {
    auto question = std::make_shared<FakeQuestion>();
    OpenProjects registry;
    ProjectServices services;
    services.question = question;
    registry.setProjectServices(services);
    // An unsaved clip gives the project a reason to ask, so a count of 0 questions further down
    // really shows that the recorder came first.
    registry.primary().mutate([](TimelineState& s) {
        EditClip clip;
        clip.sourceDuration = 2;
        s.mainClips = {clip};
    });
    AppDelegate delegate(registry);
    FakeRecorder recorder;
    LaunchServices launch;
    launch.recorder = &recorder;
    delegate.setLaunchServices(launch);

    std::optional<bool> answered;
    EXPECT_EQ(delegate.quitDecision([&](bool terminate) { answered = terminate; }), AppDelegate::QuitReply::terminateLater);
    EXPECT_EQ(question->asked, 0) << "the projects are asked once the recorder has settled";
    ASSERT_TRUE(recorder.pending);
    // Plays the recorder finishing its file. The deferred quit resumes inside this call, so its
    // verdict has reached the callback by the next line.
    recorder.pending(true);
    EXPECT_EQ(answered, true);

    recorder.settlesAtOnce = true;
    question->answer = 2;  // Cancel
    EXPECT_EQ(delegate.quitDecision(), AppDelegate::QuitReply::cancel);
    EXPECT_EQ(question->asked, 1) << "a countdown is abandoned and the projects are asked at once";
    recorder.busy = false;
    // With this flag off, asking the recorder would put the quit off again. Getting terminateNow
    // therefore shows that a recorder which is not busy is passed over.
    recorder.settlesAtOnce = false;
    question->answer = 1;  // Don't save
    EXPECT_EQ(delegate.quitDecision(), AppDelegate::QuitReply::terminateNow);
}

TEST_F(Shell, EditCommandsStayWithACueBeingEdited) {
    OpenProjects registry;
    AppDelegate delegate(registry);
    LaunchServices launch;
    launch.isPlaying = [] { return true; };
    delegate.setLaunchServices(launch);
    // The delegate reads the project's own draft: nothing has to be handed in for it.
    registry.primary().beginSubtitleDraft(platform::Uuid::random());
    // The draft was opened with a random id that names no cue of the project: an open draft is
    // enough to keep the commands with the text.
    EXPECT_FALSE(delegate.routesEditCommands());
    registry.primary().commitSubtitleDraft();
    EXPECT_TRUE(delegate.routesEditCommands());
    EXPECT_EQ(delegate.stallContext(), "section=videoEdit playing=true");
}

TEST_F(Shell, TheLaunchStartsTheAccountAndQueuesThePruneBehindTheOtherOptimizedMediaReads) {
    ScopedEnv stall("TAVLEN_STALL_LOG", "0");
    OpenProjects registry;
    std::vector<std::string> steps;
    // Shared with the prune, which runs after the block holding the delegate has ended; the task
    // has to own what it writes to.
    auto run = std::make_shared<PruneRun>();
    std::future<int> days = run->days.get_future();
    const auto mainThread = std::this_thread::get_id();
    // Holds back the queue of optimized-media reads until release(), so the case can see that the
    // prune is waiting and not merely slow.
    HeldProxyQueue held;
    {
        AppDelegate delegate(registry);
        LaunchServices launch;
        launch.startCloudAccount = [&] { steps.push_back("account"); };
        launch.pruneOptimizedMedia = [run, mainThread](std::chrono::system_clock::time_point, int unusedDays) {
            // Written before set_value, so the get() on the future makes it visible to this thread
            // without a lock.
            run->offMain = std::this_thread::get_id() != mainThread;
            run->days.set_value(unusedDays);
        };
        delegate.setLaunchServices(launch);
        delegate.didFinishLaunching();
        // The account is started inside didFinishLaunching itself, so no waiting is needed before
        // this check.
        EXPECT_EQ(steps, std::vector<std::string>{"account"});
        delegate.willTerminate();
    }  // the launch waited for nothing
    // It waits its turn on the one queue of optimized-media reads.
    EXPECT_EQ(days.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    // The delegate is already destroyed at this point, so the queued prune must be able to run
    // without it.
    held.release();
    ASSERT_EQ(days.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(days.get(), 30);
    EXPECT_TRUE(run->offMain);
}

TEST_F(Shell, TheSmokeBuildsLaunchMovesTheOptimizedMediaCacheToTheSmokeCacheFolder) {
    ScopedEnv stall("TAVLEN_STALL_LOG", "0");
    TempFolder smokeCache;
    const std::filesystem::path standard = OptimizedMediaStore::defaultRoot();
    // The folder moves only when two things hold together: the build is a smoke build and the
    // variable holds a non-empty path. Each of the other rows breaks one of them.
    struct Case {
        const char* name;
        bool smokeBuild;
        bool set;
        std::string value;
        bool moved;
    } cases[] = {{"smoke build", true, true, smokeCache.path().string(), true},
                 {"normal build", false, true, smokeCache.path().string(), false},
                 {"smoke build, empty folder", true, true, "", false},
                 {"smoke build, no folder", true, false, "", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built afresh for each row, so the variable is set for the length of that row. The row
        // without a folder removes it outright, as the surroundings may have set it.
        std::optional<ScopedEnv> folder;
        if (c.set) folder.emplace("TAVLEN_SMOKE_CACHE_DIR", c.value);
        else ::unsetenv("TAVLEN_SMOKE_CACHE_DIR");
        OpenProjects registry;
        // A promise takes one value and throws on a second, so this also holds the launch to a
        // single prune.
        auto pruned = std::make_shared<std::promise<std::filesystem::path>>();
        std::future<std::filesystem::path> prunedIn = pruned->get_future();
        {
            AppDelegate delegate(registry);
            LaunchServices launch;
            launch.smokeBuild = c.smokeBuild;
            // The launch-time prune already works in the folder the run handed in.
            launch.pruneOptimizedMedia = [pruned](std::chrono::system_clock::time_point, int) {
                // The root is read while the prune runs, not when it is queued, so a folder moved
                // too late would show up here.
                pruned->set_value(OptimizedMediaStore::root());
            };
            delegate.setLaunchServices(launch);
            delegate.didFinishLaunching();
            EXPECT_EQ(OptimizedMediaStore::root(), c.moved ? smokeCache.path() : standard);
            delegate.willTerminate();
        }
        ASSERT_EQ(prunedIn.wait_for(std::chrono::seconds(30)), std::future_status::ready);
        EXPECT_EQ(prunedIn.get(), c.moved ? smokeCache.path() : standard);
        // The override holds for the whole process. It is cleared after the prune has reported,
        // since clearing it earlier could change the folder under the prune.
        OptimizedMediaStore::setRootOverride(std::nullopt);
    }
}

TEST_F(Shell, EditDeleteRemovesTheEditorsSelectionButLeavesATextFieldAlone) {
    OpenProjects registry;
    AppDelegate delegate(registry);
    ProjectCommands commands{registry, delegate, {}, {}};
    QMainWindow window;
    commands.install(window);
    VideoEditProject& project = registry.primary();
    // setCentralWidget makes the window the owner, so the editor is not deleted by hand.
    auto* editor = new VideoEditView(project, EditorHost::mainWindow, &project.clock(), {});
    window.setCentralWidget(editor);
    MainWindowState::shared().setSection(ToolSection::videoEdit);

    QAction* del = nullptr;
    for (QMenu* menu : window.menuBar()->findChildren<QMenu*>())
        for (QAction* a : menu->actions())
            if (a->text() == "Delete") del = a;
    ASSERT_NE(del, nullptr);

    EditClip clip;
    clip.sourceURL = "file:///media/a.mov";
    clip.sourceDuration = 2;
    TimelineState state;
    state.mainClips = {clip};
    project.setState(state);
    // Read back from the project instead of from the local clip, so the selection names the clip
    // the project really holds.
    const platform::Uuid id = project.state().mainClips[0].id;
    project.selectClips({id});

    // A focused text field keeps the command for itself.
    auto* field = new QLineEdit(&window);
    window.show();
    window.activateWindow();
    field->setFocus();
    // A widget has focus only in an active window, and the window system activates one in its own
    // time, so the case waits; triggering Delete too early would hit the clip.
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    del->trigger();
    EXPECT_EQ(project.state().mainClips.size(), 1u);
    field->clearFocus();
    // With the field gone, nothing that edits text can claim the command, and the same action now
    // reaches the selected clip.
    delete field;
    del->trigger();
    EXPECT_TRUE(project.state().mainClips.empty());
    window.hide();
}

// The window takes drops of files, and takes them as copies: answering a move would tell the
// dragging program that its files now live here. A link that names no file (a web page's) and
// a drag that can only move are not taken.
TEST_F(Shell, TheWindowTakesFilesAsCopiesAndNothingElse) {
    MainWindowView main;
    struct Case {
        const char* what;
        QUrl url;
        Qt::DropActions offered;
        Qt::KeyboardModifiers keys;  // Shift proposes a move, as a Qt program's own drag does
        bool taken;
    };
    const auto file = QUrl::fromLocalFile("/media/a.mp4");
    const Case cases[] = {
        {"a file proposed as a move", file, Qt::CopyAction | Qt::MoveAction, Qt::ShiftModifier, true},
        {"a file offered as a copy", file, Qt::CopyAction, Qt::NoModifier, true},
        {"a file that can only be moved", file, Qt::MoveAction, Qt::ShiftModifier, false},
        {"a web page's link", QUrl("https://example.com/a.mp4"), Qt::CopyAction | Qt::MoveAction, Qt::NoModifier, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MainWindowState::shared().setSection(ToolSection::videoEdit);
        QMimeData data;
        data.setUrls({c.url});
        const QPointF at(200, 200);
        QDragEnterEvent enter(at.toPoint(), c.offered, &data, Qt::LeftButton, c.keys);
        // Checks the set-up itself: if Shift did not propose a move, the copy found below would be
        // Qt's own proposal and not the window's choice.
        if (c.keys == Qt::ShiftModifier) {
            ASSERT_EQ(enter.proposedAction(), Qt::MoveAction);
        }
        QCoreApplication::sendEvent(&main, &enter);
        EXPECT_EQ(enter.isAccepted(), c.taken);
        // Qt sends neither moves nor a drop to a widget that refused the drag, so the refused rows
        // end here.
        if (!c.taken) continue;
        EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
        // Every drag event carries its own answer, so copying has to be chosen again on the move
        // and on the drop; the choice made on entering does not carry over.
        QDragMoveEvent move(at.toPoint(), c.offered, &data, Qt::LeftButton, c.keys);
        QCoreApplication::sendEvent(&main, &move);
        EXPECT_TRUE(move.isAccepted());
        EXPECT_EQ(move.dropAction(), Qt::CopyAction);
        QDropEvent drop(at, c.offered, &data, Qt::LeftButton, c.keys);
        QCoreApplication::sendEvent(&main, &drop);
        EXPECT_TRUE(drop.isAccepted());
        EXPECT_EQ(drop.dropAction(), Qt::CopyAction) << "a move would tell the dragging program to delete its file";
        // The drop is given time to reach its tool before the clean-up; files still on their way
        // would otherwise turn up in the next row.
        turnEvents(50);
        CompressHandoff::shared().takeAll();
        EncodeQueue::compress().cancelAll();
        EncodeQueue::compress().clearCompleted();
    }
}

// On X11 the files of a drag live in the program that drags them; one that quits as soon as it
// has sent the drop leaves a drop whose data reads empty. The files read when the drag came in
// reach their tool all the same.
TEST_F(Shell, FilesDroppedByAProgramThatQuitAtOnceReachTheirTool) {
    MainWindowView main;
    struct Case {
        const char* what;
        std::vector<const char*> entered;  // what the drag held when it came in
        std::vector<const char*> dropped;  // what the drop's data still reads
        bool left;                         // the drag left the window before a drop came
        ToolSection section;
        std::size_t compress;
    };
    const std::vector<Case> cases = {
        {"the program stays", {"a.mp4"}, {"a.mp4"}, false, ToolSection::compress, 1},
        {"the program quit", {"b.mp4", "c.mov"}, {}, false, ToolSection::compress, 2},
        {"the drag left, then an empty drop came", {"d.mp4"}, {}, true, ToolSection::videoEdit, 0},
    };
    for (const Case& c : cases) {
        MainWindowState::shared().setSection(ToolSection::videoEdit);
        CompressHandoff::shared().takeAll();
        // Counted before the drag, so the result below is what this row added, whatever the shared
        // queue already held.
        const std::size_t queued = EncodeQueue::compress().items().size();
        auto mime = [](const std::vector<const char*>& names) {
            auto* data = new QMimeData;
            QList<QUrl> urls;
            for (const char* n : names) urls.push_back(QUrl::fromLocalFile(QString("/media/") + n));
            data->setUrls(urls);
            return data;
        };
        std::unique_ptr<QMimeData> entered(mime(c.entered));
        std::unique_ptr<QMimeData> dropped(mime(c.dropped));
        if (c.dropped.empty()) dropped->setData("text/uri-list", QByteArray());  // offered, yet nothing comes
        const QPointF at(200, 200);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, entered.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&main, &enter);
        // A drag that leaves must also drop the files remembered from its entry. If they were
        // kept, the empty drop that follows would deliver d.mp4 and switch to Compress.
        if (c.left) {
            QDragLeaveEvent leave;
            QCoreApplication::sendEvent(&main, &leave);
        }
        QDropEvent drop(at, Qt::CopyAction, dropped.get(), Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&main, &drop);
        // The row whose drag left says nothing about acceptance; it is judged by the section and
        // by the count of files.
        if (!c.left) {
            EXPECT_TRUE(drop.isAccepted()) << c.what;
        }
        turnEvents(50);
        EXPECT_EQ(MainWindowState::shared().section(), c.section) << c.what;
        const std::size_t taken = EncodeQueue::compress().items().size() - queued;
        // A file counts as delivered whether the tool has queued it or it still waits in the
        // hand-off, so the two are added: for the program that quit, b.mp4 and c.mov must come to
        // 2.
        EXPECT_EQ(taken + CompressHandoff::shared().pendingVideos().size(), c.compress) << c.what;
        EncodeQueue::compress().cancelAll();
        EncodeQueue::compress().clearCompleted();
    }
}

// The menus print each command's key as the desktop names it, the words every tooltip and view
// use for the same key; the full-screen key the views' hints name (F11) fills the screen with
// the window and brings it back.
TEST_F(Shell, TheMenusNameTheirKeysAsTheDesktopDoesAndF11FillsTheScreen) {
    OpenProjects registry;
    AppDelegate delegate(registry);
    ProjectCommands commands{registry, delegate, [] {}, [] {}};
    QMainWindow window;
    commands.install(window);
    // Actions without a shortcut are skipped, so the map holds just the commands that print a key.
    std::map<std::string, std::string> keys;
    for (QMenu* menu : window.menuBar()->findChildren<QMenu*>())
        for (QAction* action : menu->actions())
            if (!action->shortcut().isEmpty())
                keys[action->text().toStdString()] = action->shortcut().toString(QKeySequence::NativeText).toStdString();
    const std::map<std::string, std::string> expected{
        {"New Project", "Ctrl+N"},   {"Open Project…", "Ctrl+O"},   {"Save", "Ctrl+S"},
        {"Save As…", "Ctrl+Shift+S"}, {"Edit Video", "Ctrl+1"},     {"Compress Video", "Ctrl+2"},
        {"Burn In Subtitles", "Ctrl+3"}, {"Batch Convert", "Ctrl+4"}, {"Settings…", "Ctrl+,"},
        {"Quit Orvik", "Ctrl+Q"},    {"Undo", "Ctrl+Z"},            {"Redo", "Ctrl+Shift+Z"},
        {"Cut", "Ctrl+X"},           {"Copy", "Ctrl+C"},            {"Paste", "Ctrl+V"},
    };
    // Whole maps are compared, so a key added to a menu fails as surely as one lost. Delete is in
    // the menus too, but is missing from the table because it must print no key.
    EXPECT_EQ(keys, expected);

    auto* fullScreen = window.findChild<QAction*>("fullScreen");
    ASSERT_NE(fullScreen, nullptr);
    EXPECT_EQ(fullScreen->shortcut(), QKeySequence(Qt::Key_F11));
    EXPECT_TRUE(window.actions().contains(fullScreen)) << "the window answers the key wherever the focus is";
    window.show();
    // The same action works both ways: one trigger enters full screen and the next leaves it, and
    // each time windowState() has to change without an event turn.
    fullScreen->trigger();
    EXPECT_TRUE(window.windowState() & Qt::WindowFullScreen);
    fullScreen->trigger();
    EXPECT_FALSE(window.windowState() & Qt::WindowFullScreen);
}
