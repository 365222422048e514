/*
 * Checks that timeline items survive a trip through the system clipboard: copied or cut from one
 * project, offered under the application's own type, and pasted into another as new items. The
 * tests on ClipboardFixture run inside the test process, with small projects built from everyKind
 * and selected with selectAll. The X11 tests at the end need a real display, so the same test body
 * runs twice: the parent starts Xvfb and launches this program again through statusOnXvfb, and the
 * child does the clipboard work. The child reports by exit code alone, and the parent turns that
 * code into a test result.
 */
#include "Tavlen/editor/timelineview/TimelineClipboard.h"
#include "Tavlen/editor/timelineview/TimelineClipboardCommands.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/rules/TimelineCues.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "model/project/VideoEditProjectIO.h"
#include "model/tests/rules/Judges.h"
#include "model/tests/rules/RulesFixtures.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program. Xvfb is started with this environment as it is,
// the child with an edited copy.
extern char** environ;

using namespace tavlen;
using namespace tavlen::test;
namespace Commands = tavlen::TimelineClipboardCommands;
namespace fs = std::filesystem;

namespace {
// Has to be the type TimelineClipboard writes and looks for: the tests put hand-made data under it
// and ask xclip for it by this name.
const QString kType = QStringLiteral("com.tavlen.timeline-items");

// The application exists before any member reaches for its clipboard.
struct WithApplication {
    WithApplication() { tavlen::testing::ensureApplication(); }
};

// Base classes are constructed before members, so WithApplication has done its work by the time
// `clipboard` is built. Making it a member declared after `clipboard` would break that order.
struct ClipboardFixture : ::testing::Test, WithApplication {
    // The clipboard outlives a single test, so what an earlier one left there is removed first.
    void SetUp() override { QGuiApplication::clipboard()->clear(); }
    TimelineClipboard clipboard;

    // The locator answers with no engine, so a project here does not depend on one being
    // installed. Setting the state this way leaves nothing to undo, which the canUndo checks rely
    // on.
    static std::unique_ptr<VideoEditProject> project(TimelineState state = {}) {
        auto p = std::make_unique<VideoEditProject>();
        p->setVideoEngineLocator([] { return std::nullopt; });
        p->setState(std::move(state));
        return p;
    }
};

// One item for each place a timeline keeps them: three clips (main, overlay, audio), a shape, a
// text, a filter and a cue. Tests count on this total of 7, so an item added here changes their
// numbers.
TimelineState everyKind() {
    TimelineState s;
    s.mainClips = {clip(0, 0, 4, "a")};
    s.overlayTracks = {lane({clip(1, 0, 2, "logo")})};
    s.audioTracks = {lane({clip(0, 0, 3, "music")})};
    s.shapes = {shape(1, 1)};
    s.textOverlays = {text(2, 1)};
    s.filters = {look(0.5, 1)};
    addCues(s, {cue(1, 2)});
    return s;
}

// Collects the ids by kind and leaves the other fields of the selection at their defaults.
// Comparing a selection with this result therefore also checks that no seam or ruler is selected.
EditSelection selectAll(const TimelineState& s) {
    EditSelection sel;
    for (const auto& c : s.allClips()) sel.clipIDs.insert(c.id);
    for (const auto& x : s.shapes) sel.shapeIDs.insert(x.id);
    for (const auto& x : s.textOverlays) sel.textIDs.insert(x.id);
    for (const auto& x : s.filters) sel.filterIDs.insert(x.id);
    for (const auto& x : TimelineCues::allSubtitleCues(s)) sel.subtitleCueIDs.insert(x.id);
    return sel;
}
}  // namespace

TEST_F(ClipboardFixture, CopyThenPasteIntoAnotherProjectMakesNewItemsAsOneUndoStep) {
    auto from = project(everyKind());
    from->setSelection(selectAll(from->state()));
    ASSERT_TRUE(Commands::copyTimelineSelection(*from, clipboard));
    EXPECT_TRUE(clipboard.hasPayload());
    EXPECT_FALSE(from->canUndo());  // copy changes nothing

    TimelineState existing;
    existing.mainClips = {clip(0, 0, 20, "long")};
    auto into = project(existing);
    Commands::PasteContext at;
    // The paste goes to the playhead, so the copied main clip has to start at 30, behind the clip
    // already on the main track.
    at.playhead = 30;
    ASSERT_TRUE(Commands::pasteTimelineItems(*into, clipboard, at));
    const TimelineState& s = into->state();
    EXPECT_EQ(s.mainClips.size(), 2u);
    EXPECT_DOUBLE_EQ(s.mainClips[1].timelineStart, 30);
    EXPECT_EQ(s.overlayTracks.size(), 1u);
    EXPECT_EQ(s.audioTracks.size(), 1u);
    EXPECT_EQ(s.shapes.size(), 1u);
    EXPECT_EQ(s.textOverlays.size(), 1u);
    EXPECT_EQ(s.filters.size(), 1u);
    // The subtitle is optional and absent from `existing`, so the paste has to create it; the
    // assertion also guards the dereference below.
    ASSERT_TRUE(s.subtitle);
    EXPECT_EQ(s.subtitle->cues.size(), 1u);

    const EditSelection sel = into->selection();
    EXPECT_EQ(sel.itemCount(), 7);
    // Pasted clips need ids of their own, or a paste back into the source project would put two
    // clips with one id on the timeline.
    const EditSelection source = selectAll(from->state());
    for (const auto& id : sel.clipIDs) EXPECT_FALSE(source.clipIDs.count(id));
    // Everything now in the project, less the one clip that was there before, is what was pasted.
    // The selection after a paste has to be exactly that.
    EditSelection pasted = selectAll(s);
    pasted.clipIDs.erase(existing.mainClips[0].id);
    EXPECT_EQ(sel, pasted);

    EXPECT_EQ(into->undoActionName(), "Edit Timeline");
    // A single undo has to take back all seven items and leave no further step; a paste recorded
    // item by item would fail on both checks.
    into->undo();
    EXPECT_EQ(into->state(), existing);
    EXPECT_FALSE(into->canUndo());
}

TEST_F(ClipboardFixture, ForeignOrNewerDataIsNotPasted) {
    auto into = project(everyKind());
    const TimelineState before = into->state();
    // Each offer fails for a different reason: a foreign type, bytes that are not JSON, a version
    // above 1, and JSON cut off after 100,000 opening brackets. The last would exhaust the stack
    // of a parser that recurses without a depth limit.
    const std::vector<std::pair<QString, QByteArray>> offers = {
        {QStringLiteral("text/plain"), "{\"version\":1}"},
        {kType, "not json"},
        {kType, "{\"version\":2,\"clips\":[],\"shapes\":[],\"texts\":[{\"id\":\"x\"}],\"filters\":[],\"cues\":[]}"},
        {kType, QByteArray("{\"version\":1,\"clips\":[") + QByteArray(100000, '[')},
    };
    for (const auto& [type, bytes] : offers) {
        // The clipboard takes ownership of the data in setMimeData, so it is not deleted here.
        auto* data = new QMimeData;
        data->setData(type, bytes);
        QGuiApplication::clipboard()->setMimeData(data);
        // The message shows 30 bytes at most, since the last offer is over 100,000 bytes long.
        EXPECT_FALSE(Commands::pasteTimelineItems(*into, clipboard, {})) << bytes.left(30).constData();
        EXPECT_EQ(into->state(), before);
    }
    // A refused paste must not leave an empty undo step either.
    EXPECT_FALSE(into->canUndo());
}

// Plain text is put on the clipboard first as a witness: if a copy cleared the clipboard before
// finding out that it had nothing to write, the text would be gone.
TEST_F(ClipboardFixture, AFailedCopyKeepsWhatTheClipboardHeld) {
    QGuiApplication::clipboard()->setText(QStringLiteral("keep me"));
    TimelineState s;
    s.textOverlays = {text(0, 1)};
    s.textOverlays[0].text = "bad \xff UTF-8";  // cannot be written as JSON text
    auto p = project(s);
    EditSelection sel;
    sel.textIDs = {s.textOverlays[0].id};
    p->setSelection(sel);
    EXPECT_FALSE(Commands::copyTimelineSelection(*p, clipboard));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("keep me"));

    // Nothing copyable selected (only a seam): no write either, and a cut deletes nothing.
    auto q = project(everyKind());
    EditSelection seam;
    seam.transitionSeamID = q->state().mainClips[0].id;
    q->setSelection(seam);
    // The cut gets its deletion as a callback, so this flag shows whether it ran. Deleting after a
    // copy that wrote nothing would lose the items.
    bool deleted = false;
    EXPECT_FALSE(Commands::cutTimelineSelection(*q, clipboard, [&] { deleted = true; }));
    EXPECT_FALSE(deleted);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("keep me"));
}

TEST_F(ClipboardFixture, PastedClipsNamingRemoteFilesAreDroppedWithANotice) {
    TimelineState s = everyKind();
    // One of the three clips now names a remote file, so two are left to paste.
    s.mainClips.edit(0).sourceURL = "https://example.invalid/a.mov";
    auto from = project(s);
    from->setSelection(selectAll(s));
    ASSERT_TRUE(Commands::copyTimelineSelection(*from, clipboard));
    auto into = project();
    ASSERT_TRUE(Commands::pasteTimelineItems(*into, clipboard, {}));
    // The overlay clip, whose lane this project lacks, lands on the free main track.
    const auto clips = into->state().allClips();
    EXPECT_EQ(clips.size(), 2u);
    // rfind with position 0 matches at the start only, which makes this a prefix test.
    for (const auto& c : clips) EXPECT_EQ(c.sourceURL.rfind("file:///", 0), 0u) << c.sourceURL;
    ASSERT_TRUE(into->notice());
    EXPECT_NE(into->notice()->find("not on this computer"), std::string::npos);
}

TEST_F(ClipboardFixture, ItemReferencesSelectAndCopyOneItem) {
    auto p = project(everyKind());
    const TimelineItemRef text{TimelineItemRef::Kind::text, p->state().textOverlays[0].id};
    // Starts with everything but the text selected, so selectOnly has to both add the text and
    // drop the other six items to reach a count of 1.
    EditSelection sel = selectAll(p->state());
    sel.textIDs.clear();
    p->setSelection(sel);
    EXPECT_FALSE(Commands::isSelected(*p, text));
    Commands::selectOnly(*p, text);
    EXPECT_TRUE(Commands::isSelected(*p, text));
    EXPECT_EQ(p->selection().itemCount(), 1);
    ASSERT_TRUE(Commands::copyTimelineSelection(*p, clipboard));
    // Reads the clipboard back without pasting, to show that the payload holds the text and none
    // of the clips.
    const auto read = clipboard.read();
    ASSERT_TRUE(read.payload);
    EXPECT_EQ(read.payload->texts.size(), 1u);
    EXPECT_TRUE(read.payload->clips.empty());

    const auto entries = Commands::contextMenuEntries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].label, "Cut");
    EXPECT_EQ(entries[1].shortcut, "Ctrl+C");
    EXPECT_EQ(entries[2].command, TimelineClipboardCommand::paste);
}

namespace {
// Runs this test program again as a child on the xcb platform of a fresh Xvfb display, with
// `childVariable` set and only `test` selected; the child's exit status.
int statusOnXvfb(const char* childVariable, const std::string& test) {
    // Xvfb picks a free display itself and writes its number: two of these tests choosing the
    // same free number would otherwise meet on one display and read each other's clipboard.
    int fds[2];
    // Only the write end may pass to Xvfb, which reports its display number through it; the read
    // end is marked close-on-exec for that reason.
    if (::pipe(fds) != 0) return -1;
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    // Zero stands for "not started": the read loop and the early return below both test for it.
    pid_t xvfb = 0;
    {
        // The argument list needs writable character pointers, so each argument is a named string
        // that lives until the spawn call has returned.
        std::string prog = "Xvfb", displayfd = "-displayfd", fd = std::to_string(fds[1]);
        std::string nolisten = "-nolisten", tcp = "tcp";
        std::vector<char*> argv{prog.data(), displayfd.data(), fd.data(), nolisten.data(), tcp.data(), nullptr};
        EXPECT_EQ(::posix_spawnp(&xvfb, "Xvfb", nullptr, nullptr, argv.data(), environ), 0);
    }
    ::close(fds[1]);
    // The parent's own write end is closed by now, so an Xvfb that dies without reporting ends the
    // loop with end of file instead of blocking it for good. A report of "7" and a newline gives
    // "7", hence screen ":7" and socket "X7".
    std::string number;
    char c = 0;
    while (xvfb != 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (xvfb == 0) return -1;
    const std::string screen = ":" + number;
    const std::string socket = "/tmp/.X11-unix/X" + number;
    // Records the failure but does not return, because Xvfb still has to be stopped and reaped
    // below.
    EXPECT_FALSE(number.empty() || !fs::exists(socket)) << "Xvfb did not start: " << screen;

    // The two display variables are dropped before the new values are added: with duplicates in
    // the list, getenv would find the older entry first.
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (v.rfind("DISPLAY=", 0) == 0 || v.rfind("QT_QPA_PLATFORM=", 0) == 0) continue;
        vars.push_back(v);
    }
    vars.push_back("DISPLAY=" + screen);
    vars.push_back("QT_QPA_PLATFORM=xcb");
    vars.push_back(std::string(childVariable) + "=1");
    // Takes pointers into `vars`, so it has to come after the last push_back; growing the vector
    // would move the strings.
    std::vector<char*> env;
    for (auto& v : vars) env.push_back(v.data());
    env.push_back(nullptr);
    // Finds the running program whatever directory or name it was started with.
    std::string self = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=" + test;
    std::vector<char*> argv{self.data(), filter.data(), nullptr};
    pid_t child = 0;
    // If no child runs, -1 is returned. On Linux WIFEXITED is false for that value, so the
    // caller's assertion fails.
    int status = -1;
    if (fs::exists(socket) && ::posix_spawn(&child, self.c_str(), nullptr, nullptr, argv.data(), env.data()) == 0)
        ::waitpid(child, &status, 0);
    // Whatever still serves a selection on the display ends with it.
    ::kill(xvfb, SIGTERM);
    ::waitpid(xvfb, nullptr, 0);
    // This is the raw value from waitpid, to be unpacked with WIFEXITED and WEXITSTATUS.
    return status;
}

// The child's own application, on the display statusOnXvfb gave it.
struct ChildApplication {
    // QGuiApplication keeps a reference to argc and uses argv for as long as it lives, so these
    // members are declared before `app`: they are built first and destroyed last. The name takes
    // 12 characters and a terminator, hence 13.
    int argc = 1;
    char name[13] = "tavlen_tests";
    char* argv[2] = {name, nullptr};
    QGuiApplication app{argc, argv};
};
}  // namespace

// A real X11 clipboard: this test starts Xvfb on a free display and runs itself again as
// a child on the xcb platform, which copies and asks xclip to read the copy back.
TEST(TimelineClipboardX11, XclipReadsWhatACopyWrote) {
    static const char* kChild = "ORVIK_CLIPBOARD_X11_CHILD";
    // Only the child has this variable. It leaves each path through _Exit, which skips destructors
    // and gtest's own report, so the exit code is all the parent gets.
    if (std::getenv(kChild)) {
        const ChildApplication child;
        TimelineClipboardPayload payload;
        payload.texts.push_back(text(3, 2));
        const std::string expected = *payload.encoded();
        TimelineClipboard board;
        if (!board.write(payload)) std::_Exit(3);
        // On X11 the owner of a selection hands the data over when asked. A blocking wait for
        // xclip would leave its request unanswered, so the loop below waits with events running.
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                              QStringLiteral("-t"), kType, QStringLiteral("-o")});
        // Serve the selection while xclip asks for it.
        if (!tavlen::testing::waitUntil([&] { return xclip.state() == QProcess::NotRunning; })) std::_Exit(4);
        const QByteArray got = xclip.readAllStandardOutput();
        std::_Exit(got.toStdString() == expected && xclip.exitCode() == 0 ? 0 : 5);
    }
    ORVIK_REQUIRE_TOOL("Xvfb");
    ORVIK_REQUIRE_TOOL("xclip");
    const int status = statusOnXvfb(kChild, "TimelineClipboardX11.XclipReadsWhatACopyWrote");
    // An exit code exists only after a normal exit; a child ended by a signal, or never started,
    // stops here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: write refused, 4: xclip hung, 5: xclip read something else";
}

// Another program (xclip) owns the X11 clipboard with Orvik's type and a title of 15,000
// characters in it: the paste command takes it held to a project's bound, says so, and the
// project saved from it opens again with nothing to put right.
TEST(TimelineClipboardX11, APasteOfWhatXclipOffersHoldsItsTextAndOpensAgainWhole) {
    static const char* kChild = "ORVIK_CLIPBOARD_X11_PASTE_CHILD";
    if (std::getenv(kChild)) {
        const ChildApplication child;
        // One four-byte character and 14,999 single bytes: 15,000 characters but 15,003 bytes. A
        // bound counted in bytes or UTF-16 units would cut at another place than the one expected
        // in `kept`.
        const std::string title = "\xF0\x9F\x98\x80" + std::string(14'999, 'x');
        const std::string payload = R"({"version":1,"clips":[],"shapes":[],"texts":[{"id":"11111111-1111-4111-8111-111111111111","text":")" +
                                    title + R"(","timelineStart":1,"duration":3}],"filters":[],"cues":[]})";
        // The process id keeps runs at the same time out of each other's folder.
        const fs::path folder = fs::temp_directory_path() / ("orvik-xclip-paste-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        const fs::path offered = folder / "payload.json";
        std::FILE* out = std::fopen(offered.c_str(), "wb");
        if (!out) std::_Exit(3);
        std::fwrite(payload.data(), 1, payload.size(), out);
        std::fclose(out);
        // xclip keeps serving the selection after it returns, until the display ends.
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                              QStringLiteral("-t"), kType, QStringLiteral("-i"),
                                              QString::fromStdString(offered.string())});
        // A blocking wait will do here, since xclip reads from a file and asks nothing of this
        // process.
        if (!xclip.waitForFinished(10000) || xclip.exitCode() != 0) std::_Exit(4);
        TimelineClipboard board;
        // News of the selection's owner arrives as an X event, so the offer is polled for while
        // events are handled.
        if (!tavlen::testing::waitUntil([&] { return board.hasPayload(); })) std::_Exit(5);
        VideoEditProject project;
        project.setVideoEngineLocator([] { return std::nullopt; });
        if (!Commands::pasteTimelineItems(project, board, {})) std::_Exit(6);
        // 10,000 characters again counted with the four-byte one: 1 + 9,999.
        const std::string kept = "\xF0\x9F\x98\x80" + std::string(9'999, 'x');
        if (project.state().textOverlays.size() != 1 || project.state().textOverlays[0].text != kept) std::_Exit(7);
        if (project.notice() != "A text holds at most 10,000 characters; the rest of what came in was left out.")
            std::_Exit(8);
        VideoEditProjectIO::save(project.state(), folder / "Pasted.orvik", {}, {});
        const VideoEditProjectIO::LoadResult opened = VideoEditProjectIO::load(folder / "Pasted.orvik");
        // An empty repair list shows that the paste had already cut the text to what loading
        // accepts; a longer text in the file would be mended only now.
        const bool whole = opened.repairs.empty() && opened.timeline.textOverlays.size() == 1 &&
                           opened.timeline.textOverlays[0].text == kept;
        // The overload with an error code does not throw, so a failed clean-up cannot replace the
        // result.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
        std::_Exit(whole ? 0 : 9);
    }
    ORVIK_REQUIRE_TOOL("Xvfb");
    ORVIK_REQUIRE_TOOL("xclip");
    const int status =
        statusOnXvfb(kChild, "TimelineClipboardX11.APasteOfWhatXclipOffersHoldsItsTextAndOpensAgainWhole");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "3: no payload file, 4: xclip failed, 5: no offer seen, 6: nothing pasted, "
                                         "7: the text not held, 8: not said, 9: the reopened project put it right";
}
