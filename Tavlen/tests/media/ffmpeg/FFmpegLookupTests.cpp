/*
 * Checks how an ffmpeg program is found and judged, from the bounded run of a candidate up to the
 * message shown to the user. Small shell scripts written into the fixtures folder stand in for
 * good, broken and runaway programs, and the installed ffmpeg serves as the real case. The probe
 * tests cover output, deadline and reaping. The runtime tests build on such probes to rank
 * candidates and read version, libass, encoders and architecture. The toolchain tests pass in
 * their own lookup function, so they check only when it starts, how often it runs and which
 * message follows.
 */
#include "Tavlen/tests/EventTurn.h"
#include "Tavlen/tests/media/MediaTestApp.h"
#include "Tavlen/tests/media/MediaFixtures.h"

#include "Tavlen/media/ffmpeg/FFmpegRuntime.h"
#include "Tavlen/media/ffmpeg/MediaToolchain.h"
#include "Tavlen/media/ffmpeg/ProbeRun.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <QProcess>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <fcntl.h>
#include <fstream>
#include <unistd.h>
#include <sys/wait.h>

using namespace tavlen;
namespace fs = std::filesystem;

namespace {

// The folder stays for the whole fixture, and an existing one is no error, so a test may call this
// again with the same name and find its earlier files still there.
fs::path scratch(const std::string& name) {
    fs::path p = mediatest::fixtures().folder / name;
    fs::create_directories(p);
    return p;
}

// The stream is a temporary, so it is flushed and closed at the end of its statement. That has to
// come before the script is started, or the child could read a file that is still empty.
fs::path executable(const fs::path& p, const std::string& body) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(p, fs::perms::owner_all);
    return p;
}

// waitpid gives 0 while a child still runs and a pid when it has just collected a finished one, so
// only -1 with ECHILD proves that every child was already reaped. A zombie therefore fails the
// check once and is gone afterwards.
bool noChildLeft() {
    int status;
    return ::waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

// The budget becomes an absolute deadline here, at the moment of the call, so the time spent
// writing the script beforehand does not count against it.
std::optional<std::string> probe(const fs::path& exe, std::chrono::milliseconds budget, std::size_t maxBytes = 4096) {
    return runProbe(exe, {"-hide_banner", "-version"}, ProbeClock::now() + budget, maxBytes);
}

}  // namespace

// For tests that judge what a candidate answers. The runaway test uses 300 ms instead, because
// there the deadline itself is under test.
constexpr std::chrono::milliseconds kRoomyBudget{60000};

TEST(ProbeRun, AnswersOnlyForACleanExit) {
    fs::path dir = scratch("probe");
    // The script prints its own first two arguments, so the match also proves that they arrive
    // separately and in order, and that the output comes back with its line ends untouched.
    EXPECT_EQ(probe(executable(dir / "ok", "echo \"ffmpeg version 9\"; echo \"$1 $2\""), std::chrono::seconds(5)),
              "ffmpeg version 9\n-hide_banner -version\n");
    EXPECT_EQ(probe(executable(dir / "stderr", "echo only-errors >&2"), std::chrono::seconds(5)), "only-errors\n");
    EXPECT_FALSE(probe(executable(dir / "fails", "echo ffmpeg version 9; exit 1"), std::chrono::seconds(5)));
    // The two bytes 0xFF 0xFE are not valid UTF-8. The script exits with 0, so it is the output
    // alone that makes the probe give no answer.
    EXPECT_FALSE(probe(executable(dir / "binary", "printf '\\377\\376'"), std::chrono::seconds(5)));
    EXPECT_FALSE(probe(dir / "missing", std::chrono::seconds(5)));
    // The script "ok" from above is used again, so it is the arguments that are refused here: a
    // limit of 0 bytes, one byte more than 1 MiB (1,048,576 + 1), and a deadline that has already
    // passed.
    EXPECT_FALSE(probe(dir / "ok", std::chrono::seconds(5), 0));
    EXPECT_FALSE(probe(dir / "ok", std::chrono::seconds(5), 1'048'577));
    EXPECT_FALSE(runProbe(dir / "ok", {}, ProbeClock::now() - std::chrono::seconds(1), 10));
    EXPECT_TRUE(noChildLeft());
}

TEST(ProbeRun, RunawayChildrenAreEndedAndReaped) {
    fs::path dir = scratch("runaway");
    // Each body would outlive the 300 ms budget. The first also passes the 4096 byte default with
    // its 100,000 bytes and then sleeps, so a probe that only stopped reading would leave it
    // running.
    const std::pair<const char*, std::string> cases[] = {
        {"too much output", "head -c 100000 /dev/zero; sleep 30"},
        {"sleeps forever", "exec sleep 30"},
        {"ignores SIGTERM", "trap '' TERM; while :; do sleep 0.05; done"},
    };
    for (const auto& [what, body] : cases) {
        EXPECT_FALSE(probe(executable(dir / "x", body), std::chrono::milliseconds(300))) << what;
        EXPECT_TRUE(noChildLeft()) << what;
    }
    // A background child that keeps the pipe open: the probe gives up at its deadline.
    fs::path pidFile = dir / "bg.pid";
    // The shell prints "hi" and exits at once, but the sleep has inherited its standard output, so
    // the end of the file does not come before the deadline. The result is no answer although the
    // child itself succeeded.
    EXPECT_FALSE(probe(executable(dir / "bg", "sleep 30 & echo $! > '" + pidFile.string() + "'; echo hi"),
                       std::chrono::milliseconds(300)));
    std::ifstream in(pidFile);
    pid_t bg = 0;
    in >> bg;
    // The sleep is a grandchild, which waitpid here cannot see, so it is ended by the pid it left
    // in the file. If that file could not be read, bg is 0, and kill with pid 0 would hit the
    // test's own process group.
    if (bg > 0) ::kill(bg, SIGKILL);
    EXPECT_EQ(ProbeDeferredReap::pendingCount(), 0u);
}

TEST(ProbePipe, DescriptorsAreCloseOnExecAndReadIsNonBlocking) {
    auto pipe = makeProbePipe();
    ASSERT_TRUE(pipe);
    // Descriptors 0 to 2 are the standard streams. A pipe end with one of those numbers would get
    // in the way when a child's streams are set up.
    EXPECT_GE(pipe->readEnd, 3);
    EXPECT_TRUE(::fcntl(pipe->readEnd, F_GETFD) & FD_CLOEXEC);
    EXPECT_TRUE(::fcntl(pipe->writeEnd, F_GETFD) & FD_CLOEXEC);
    EXPECT_TRUE(::fcntl(pipe->readEnd, F_GETFL) & O_NONBLOCK);
    ::close(pipe->readEnd);
    ::close(pipe->writeEnd);
}

TEST(FFmpegRuntime, CandidateOrderAndDuplicates) {
    FFmpegRuntime::Places places;
    places.bundle = "/opt/orvik/a/b/c/d/e/bin";
    places.fixed = {"/usr/local/bin/ffmpeg", "/usr/bin/ffmpeg"};
    places.environmentOverride = "";
    auto list = FFmpegRuntime::candidates(places);
    // One bundled entry, six vendor entries (the bundle folder and five ancestors) and the two
    // fixed paths make nine, in that order of preference.
    ASSERT_EQ(list.size(), 1u + 6u + 2u);
    EXPECT_EQ(list[0], (FFmpegRuntime::Candidate{"/opt/orvik/a/b/c/d/e/bin/ffmpeg", FFmpegRuntime::Source::bundled}));
    EXPECT_EQ(list[1].url, "/opt/orvik/a/b/c/d/e/bin/vendor/ffmpeg");
    // The bundle and five ancestors: vendor/ffmpeg five folders up is tried, six up is not.
    EXPECT_EQ(list[6], (FFmpegRuntime::Candidate{"/opt/orvik/a/vendor/ffmpeg", FFmpegRuntime::Source::vendor}));
    EXPECT_EQ(list[7].url, "/usr/local/bin/ffmpeg");
    EXPECT_EQ(list.back(), (FFmpegRuntime::Candidate{"/usr/bin/ffmpeg", FFmpegRuntime::Source::system}));

    // The "./" makes the text differ from the bundled path while naming the same file, so
    // duplicates must be compared in normalized form. The first entry wins, which is why the
    // source becomes the override and the vendor entries move up to index 1.
    places.environmentOverride = "/opt/orvik/a/b/c/d/e/bin/./ffmpeg";
    list = FFmpegRuntime::candidates(places);
    EXPECT_EQ(list[0].source, FFmpegRuntime::Source::environmentOverride);
    EXPECT_EQ(list[1].source, FFmpegRuntime::Source::vendor);  // the bundled entry was a duplicate
}

TEST(FFmpegRuntime, LookupChecksEachCandidate) {
    fs::path dir = scratch("lookup");
    // It runs and exits cleanly and even prints the word "subtitles", but its first line does not
    // begin with "ffmpeg version", so it must be passed over. The text file below is the opposite
    // case: the right words, but no permission to execute.
    fs::path notFFmpeg = executable(dir / "impostor", "echo 'Lavf version 1'; echo ' subtitles '");
    fs::path text = dir / "readme.txt";
    std::ofstream(text) << "ffmpeg version 1\n";
    // Answers the version question properly and anything else with a filter line holding
    // "myasssubtitles". The name contains "subtitles" but is not that word, so a plain substring
    // search would wrongly report libass.
    fs::path noLibass = executable(dir / "bare", "if [ \"$2\" = -version ]; then echo 'ffmpeg version 1.0'; "
                                                 "else echo ' ... myasssubtitles x'; fi");
    FFmpegRuntime::Places places;
    places.bundle = scratch("empty-bundle");
    places.fixed = {text, notFFmpeg, noLibass};
    // Which candidate wins is checked here, not how fast: a loaded machine can start a shell
    // script twice in more than the usual budget.
    places.budget = kRoomyBudget;
    auto found = FFmpegRuntime::lookup(places);
    ASSERT_TRUE(std::holds_alternative<FFmpegRuntime::Found>(found));
    const auto& r = std::get<FFmpegRuntime::Found>(found).runtime;
    EXPECT_EQ(r.url, noLibass);
    EXPECT_FALSE(r.hasLibass);
    EXPECT_EQ(r.versionLine, "ffmpeg version 1.0");
    EXPECT_EQ(r.architecture, "unknown");  // a script

    // A shell script or a text file named by TAVLEN_FFMPEG is passed over for the real one.
    places.environmentOverride = notFFmpeg.string();
    places.fixed = {text, mediatest::ffmpegPath()};
    found = FFmpegRuntime::lookup(places);
    ASSERT_TRUE(std::holds_alternative<FFmpegRuntime::Found>(found));
    const auto& real = std::get<FFmpegRuntime::Found>(found).runtime;
    EXPECT_EQ(real.url, mediatest::ffmpegPath());
    EXPECT_EQ(real.source, FFmpegRuntime::Source::system);
    EXPECT_TRUE(real.hasLibass);
    EXPECT_EQ(real.architecture, FFmpegRuntime::hostArchitecture());
    EXPECT_EQ(real.versionLine.rfind("ffmpeg version", 0), 0u);

    // With no fixed paths and an empty bundle folder, the unusable override is the last hope. An
    // ffmpeg installed on the machine must not be picked up when the places do not name it.
    places.fixed = {};
    places.environmentOverride = text.string();
    EXPECT_TRUE(std::holds_alternative<FFmpegRuntime::Missing>(FFmpegRuntime::lookup(places)));
    // A helper that exists but does not work: missing.
    executable(places.bundle / "ffmpeg", "exit 1");
    EXPECT_TRUE(std::holds_alternative<FFmpegRuntime::Missing>(FFmpegRuntime::lookup(places)));
    EXPECT_TRUE(noChildLeft());
}

TEST(FFmpegRuntime, ListsTheVaapiEncodersOnceAndLooksForARenderNode) {
    fs::path dir = scratch("vaapi");
    // An ffmpeg whose build has VAAPI: the check reads its encoder list.
    fs::path withVaapi = executable(dir / "with-vaapi",
                                    "case \"$2\" in -version) echo 'ffmpeg version 6.0';; "
                                    "-encoders) printf 'Encoders:\\n ------\\n V....D libx264  x\\n"
                                    " V....D h264_vaapi  H.264/AVC (VAAPI)\\n';; *) echo ' subtitles ';; esac");
    auto r = FFmpegRuntime::check({withVaapi, FFmpegRuntime::Source::system}, kRoomyBudget);
    ASSERT_TRUE(r);
    // The fake list also holds libx264, so this shows that only the VAAPI names are kept.
    EXPECT_EQ(r->vaapiEncoders, std::vector<std::string>{"h264_vaapi"});
    EXPECT_EQ(r->renderNode, FFmpegRuntime::openableRenderNode());
    // The encoder is listed in this build, so the render node alone decides: on a machine without
    // one there is no hardware encoder, and the test passes either way.
    EXPECT_EQ(r->hardwareEncoder().has_value(), r->renderNode.has_value());

    // The installed ffmpeg: what it lists, and (on a machine without a graphics device) no node.
    auto real = FFmpegRuntime::check({mediatest::ffmpegPath(), FFmpegRuntime::Source::system}, kRoomyBudget);
    ASSERT_TRUE(real);
    QProcess ffmpeg;
    ffmpeg.start(QString::fromStdString(mediatest::ffmpegPath().string()), {"-hide_banner", "-encoders"});
    ASSERT_TRUE(ffmpeg.waitForFinished(30000));
    const bool listsH264 = ffmpeg.readAllStandardOutput().contains(" h264_vaapi ");
    // Compares two truths, so it holds on builds with and without VAAPI. A name that was collected
    // twice gives a count of 2 and fails against a list that has it.
    EXPECT_EQ(std::count(real->vaapiEncoders.begin(), real->vaapiEncoders.end(), "h264_vaapi") == 1, listsH264);
    if (!fs::exists("/dev/dri")) {
        EXPECT_EQ(real->renderNode, std::nullopt);
        EXPECT_EQ(real->hardwareEncoder(), std::nullopt);
    }

    // Render nodes in name order; cards and nodes that do not open are passed over.
    fs::path dri = scratch("fake-dri");
    fs::create_directories(dri / "renderD127");  // a folder does not open for writing
    // renderD129 is created before renderD128, so the expected answer cannot come from creation
    // order. The folder renderD127 sorts ahead of both and must be skipped because it does not
    // open.
    for (const char* name : {"card0", "renderD129", "renderD128"}) std::ofstream(dri / name) << "";
    EXPECT_EQ(FFmpegRuntime::openableRenderNode(dri), (dri / "renderD128").string());
    EXPECT_EQ(FFmpegRuntime::openableRenderNode(dri / "missing"), std::nullopt);
    EXPECT_TRUE(noChildLeft());
}

TEST(FFmpegRuntime, ExecutableArchitecture) {
    fs::path dir = scratch("arch");
    auto write = [&](const char* name, std::vector<unsigned char> bytes) {
        fs::path p = dir / name;
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return p;
    };
    // An ELF header: class and byte order at 4 and 5, e_machine at 18.
    auto elf = [](unsigned char byteOrder, std::uint16_t machine) {
        std::vector<unsigned char> v = {0x7F, 'E', 'L', 'F', 2, byteOrder, 1, 0};
        // Pads up to offset 18, so that the two machine bytes pushed next land exactly at
        // e_machine. For 183 (0xB7) they are B7 00 in little-endian order and 00 B7 in big-endian
        // order. Reading the latter the wrong way round would give 0xB700 and no known name.
        v.resize(18, 0);
        if (byteOrder == 2) {
            v.push_back(static_cast<unsigned char>(machine >> 8));
            v.push_back(static_cast<unsigned char>(machine & 0xFF));
        } else {
            v.push_back(static_cast<unsigned char>(machine & 0xFF));
            v.push_back(static_cast<unsigned char>(machine >> 8));
        }
        v.resize(64, 0);
        return v;
    };
    const std::pair<std::vector<unsigned char>, std::optional<std::string>> cases[] = {
        {elf(1, 62), "x86_64"},
        {elf(1, 183), "arm64"},
        {elf(2, 183), "arm64"},  // big-endian header
        {elf(1, 3), "i386"},
        {elf(1, 40), "arm"},
        {elf(1, 243), std::nullopt},  // RISC-V: not named
        // A Mach-O universal file is no executable of this platform.
        {{0xCA, 0xFE, 0xBA, 0xBE, 0, 0, 0, 1, 0x01, 0, 0, 0x0C, 0, 0, 0, 0}, std::nullopt},
        {{0x7F, 'E', 'L', 'F', 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, std::nullopt},  // cut before e_machine
        {{0xCA, 0xFE}, std::nullopt},
    };
    int i = 0;
    for (const auto& [bytes, expected] : cases) {
        fs::path p = write(("case" + std::to_string(i++)).c_str(), bytes);
        EXPECT_EQ(FFmpegRuntime::executableArchitecture(p), expected) << p;
    }
    // A script gives no value here, while the lookup test above sees "unknown" for one, so the
    // check turns the missing value into that word.
    EXPECT_FALSE(FFmpegRuntime::executableArchitecture(executable(dir / "script", "echo")));
    EXPECT_FALSE(FFmpegRuntime::executableArchitecture(dir / "missing"));
    EXPECT_EQ(FFmpegRuntime::executableArchitecture(mediatest::ffmpegPath()), FFmpegRuntime::hostArchitecture());
}

namespace {

// Turns the event loop until the lookup's result has arrived. There is no time limit, so the
// lookup given to the toolchain has to return.
void settle(MediaToolchain& t) {
    mediatest::app();
    while (t.isResolving()) tavlen::testing::turnEvents(10);
}

// Fills only the fields that the message depends on. The path is never started, because the
// lookups in these tests return the finished value.
FFmpegRuntime runtimeWith(bool libass, std::string arch) {
    FFmpegRuntime r;
    r.url = "/usr/bin/ffmpeg";
    r.hasLibass = libass;
    r.architecture = std::move(arch);
    return r;
}

}  // namespace

TEST(MediaToolchain, ResolvesOnceAndExplainsWhatIsMissing) {
    // Atomic, so the count holds whichever thread the lookup runs on.
    std::atomic<int> lookups{0};
    MediaToolchain missing([&] {
        ++lookups;
        return FFmpegRuntime::Lookup(FFmpegRuntime::Missing{});
    });
    EXPECT_FALSE(missing.unavailableMessage());  // nothing shown while looking
    missing.resolveIfNeeded();
    // The second call comes while the first lookup may still be running, and the one after settle
    // comes when it has ended. Neither may start another, even though the answer was "missing".
    missing.resolveIfNeeded();
    settle(missing);
    missing.resolveIfNeeded();
    EXPECT_EQ(lookups.load(), 1);
    EXPECT_EQ(missing.resolutionsStarted(), 1);
    EXPECT_EQ(missing.unavailableMessage(), "ffmpeg was not found. Install it with: sudo apt install ffmpeg");

    struct Case {
        FFmpegRuntime::Lookup lookup;
        std::optional<std::string> message;
    };
    const Case cases[] = {
        {FFmpegRuntime::Found{runtimeWith(true, FFmpegRuntime::hostArchitecture())}, std::nullopt},
        {FFmpegRuntime::Found{runtimeWith(false, FFmpegRuntime::hostArchitecture())},
         "This ffmpeg build has no libass, so subtitles cannot be burned in. Compression still works."},
        // A wrapper script tells nothing of the processor of what it runs.
        {FFmpegRuntime::Found{runtimeWith(true, "unknown")}, std::nullopt},
        {FFmpegRuntime::Found{runtimeWith(true, FFmpegRuntime::hostArchitecture() == "arm64" ? "x86_64" : "arm64")},
         "This ffmpeg is not built for this computer's processor (" + FFmpegRuntime::hostArchitecture() +
             "), so it runs under emulation and encodes many times more slowly. Install Debian's own with: sudo apt "
             "install ffmpeg"},
    };
    // A new toolchain for each case, since one keeps its first result and would not look again.
    for (const auto& c : cases) {
        MediaToolchain t([&] { return c.lookup; });
        t.resolveIfNeeded();
        settle(t);
        EXPECT_EQ(t.unavailableMessage(), c.message);
    }
}

namespace {

// Counts its paints, and notes how many it had drawn when the toolchain's lookup started.
class PaintedWidget : public QWidget {
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
};

}  // namespace

// A view that appears asks for the lookup once its first frame is drawn; one that draws no frame
// (never shown, or closed at once) gets it a little later all the same, and only one lookup runs.
TEST(MediaToolchain, StartsTheLookupOnceTheShownViewHasDrawn) {
    mediatest::app();
    enum class Fate { shown, neverShown, deletedBeforeDrawing };
    for (Fate fate : {Fate::shown, Fate::neverShown, Fate::deletedBeforeDrawing}) {
        std::atomic<int> lookups{0};
        MediaToolchain t([&] {
            ++lookups;
            return FFmpegRuntime::Lookup(FFmpegRuntime::Missing{});
        });
        auto* view = new PaintedWidget;
        view->resize(120, 80);
        QPointer<PaintedWidget> alive(view);
        if (fate == Fate::shown) view->show();
        // A shown view's lookup may only come from its frame: its latest start is far away.
        const std::chrono::milliseconds latest = fate == Fate::shown ? std::chrono::minutes(5) : std::chrono::milliseconds(50);
        // Asked twice for the same view, to show that two waiting requests still lead to one
        // lookup.
        t.resolveAfterFirstFrame(view, latest);
        t.resolveAfterFirstFrame(view, latest);
        EXPECT_EQ(t.resolutionsStarted(), 0) << "nothing starts before the view draws";
        if (fate == Fate::deletedBeforeDrawing) delete view;
        // Stays at -1 if the lookup never starts, so the check for at least one paint fails then
        // too.
        int paintsAtStart = -1;
        QElapsedTimer clock;
        clock.start();
        // The 20 seconds are far below the five minutes given to the shown view, so a start inside
        // this loop can only have come from its frame. The other two cases have their 50 ms
        // fallback well within it.
        while (t.resolutionsStarted() == 0 && clock.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (t.resolutionsStarted() > 0 && alive) paintsAtStart = alive->paints;
        }
        EXPECT_EQ(t.resolutionsStarted(), 1);
        if (fate == Fate::shown) {
            EXPECT_GE(paintsAtStart, 1) << "the lookup waits for the first frame";
        }
        settle(t);
        // For the deleted view the QPointer has become null, so this also passes a null view. The
        // lookup has already run, and asking again must leave the count at 1.
        t.resolveAfterFirstFrame(alive);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_EQ(lookups.load(), 1);
        // Does nothing for the view that was deleted earlier, since its pointer is null by now.
        delete alive.data();
    }
}
