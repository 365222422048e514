/*
 * Checks how a stall watchdog reads its settings, formats its log, rotates it and reports a
 * blocked main thread. The environment and formatting tests call static functions, while the log
 * tests write through note() and appendLog() on instances that are never started. The clock test
 * goes through the one shared instance, whose log folder comes from the environment, so the
 * variables must be set before its first use. The last test runs a real watchdog with a 60 ms
 * threshold, blocks the event loop for 300 ms, and compares the recorded stall with the text in
 * the log file.
 */
#include <algorithm>
#include "Tavlen/app/launch/AppDelegate.h"
#include "Tavlen/app/launch/MainThreadWatchdog.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "Tavlen/tests/media/playback/FakeEngine.h"
#include "model/tests/project/ProjectTestSupport.h"

#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace tavlen;
using namespace tavlen::testing;
using namespace std::chrono;

// Exported and not inlined, so the captured stack can name it.
extern "C++" [[gnu::noinline]] void blockMainThreadForStallTest(int milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    // This keeps the sleep from becoming a tail call. Without an instruction after it, the
    // function's frame could be gone while the thread sleeps, and the stack would not name it.
    asm volatile("" ::: "memory");
}

namespace {
// Takes calendar values as people write them, while std::tm counts years from 1900 and months from
// 0, so 2025 and 1 become 125 and 0. An tm_isdst of -1 lets mktime decide whether summer time
// applies. Milliseconds are added afterwards because time_t has no place for them here.
system_clock::time_point localTime(int y, int mo, int d, int h, int mi, int s, int ms) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    tm.tm_isdst = -1;
    return system_clock::from_time_t(std::mktime(&tm)) + milliseconds(ms);
}
}  // namespace

TEST(Watchdog, ThresholdFromTheEnvironment) {
    struct Case {
        const char* value;
        double seconds;
    };
    // Values are milliseconds and results are seconds, so "250" gives 0.25. The whole text must be
    // a finite decimal number: a leading space, a trailing unit, hex, "inf" or "nan" gives the
    // default 0.06. One leading plus is accepted, but not a second sign after it. Zero, negative
    // and huge numbers pass through without clamping.
    const Case cases[] = {{nullptr, 0.06}, {"250", 0.25},   {"abc", 0.06},    {" 250", 0.06}, {"250ms", 0.06},
                          {"", 0.06},      {"12.5", 0.0125}, {"1e3", 1.0},     {"nan", 0.06},  {"-5", -0.005},
                          {"0", 0.0},      {"9999999", 9999.999}, {"+250", 0.25}, {"+-5", 0.06},
                          {"++5", 0.06},   {"+", 0.06},     {"-+5", 0.06},
                          {"2.5E2", 0.25}, {"+1e-3", 0.000001}, {"0x10", 0.06}, {"inf", 0.06},
                          {"1e", 0.06},    {"1e300", 1e297}};
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(MainThreadWatchdog::thresholdFromEnvironment(c.value), c.seconds) << (c.value ? c.value : "unset");
}

TEST(Watchdog, DisabledOnlyByExactlyZero) {
    {
        ScopedEnv off("TAVLEN_STALL_LOG", "0");
        EXPECT_TRUE(MainThreadWatchdog::isDisabledByEnvironment());
    }
    // Only the exact text "0" disables, so "00", which is also zero as a number, must not.
    for (const char* v : {"00", "", "false", "1"}) {
        ScopedEnv on("TAVLEN_STALL_LOG", v);
        EXPECT_FALSE(MainThreadWatchdog::isDisabledByEnvironment()) << v;
    }
}

TEST(Watchdog, LineFormatsAndAddresses) {
    // The expected text is local time, so the zone is fixed first; tzset makes the C library read
    // the new TZ.
    ScopedEnv tz("TZ", "Europe/Oslo");
    tzset();
    EXPECT_EQ(MainThreadWatchdog::formatDate(localTime(2025, 1, 31, 14, 5, 9, 123)), "2025-01-31 14:05:09.123");
    EXPECT_EQ(MainThreadWatchdog::wholeMilliseconds(0.3124), 312);
    // 12.5 ms becomes 13, so a half rounds up, while 312.4 ms above goes down to 312.
    EXPECT_EQ(MainThreadWatchdog::wholeMilliseconds(0.0125), 13);
    EXPECT_EQ(MainThreadWatchdog::describe(0x10), "0x10");
    // An address four bytes into a known function must come out as name, plus sign and offset.
    // Searching with rfind from position 0 matches only at the start of the text.
    const std::string own = MainThreadWatchdog::describe(reinterpret_cast<std::uintptr_t>(&blockMainThreadForStallTest) + 4);
    EXPECT_EQ(own.rfind("blockMainThreadForStallTest(int) + 4 (", 0), 0u) << own;
}

TEST(StallLog, NotesCreateTheFolderAndRotateAboveOneMebibyte) {
    TempFolder tmp;
    const fs::path logs = tmp / "state/Tavlen/logs";
    MainThreadWatchdog watchdog(0.06, logs);
    EXPECT_FALSE(watchdog.isRunning()) << "notes need no running watchdog";
    watchdog.note("audio engine restarted");
    const std::string first = readFile(logs / MainThreadWatchdog::kLogName);
    // The time stamp takes 23 characters, as in "2025-01-31 14:05:09.123", so the rest of the line
    // starts at index 23.
    EXPECT_EQ(first.substr(23), "  注：audio engine restarted\n");

    // Exactly 1 MiB stays and grows; one byte more moves to the previous log first.
    writeFile(logs / MainThreadWatchdog::kLogName, std::string(1048576, 'a'));
    watchdog.appendLog("x\n");
    // The size is judged before the write: 1048576 bytes is not above the limit, so the two bytes
    // of "x\n" are added and give 1048578.
    EXPECT_EQ(fs::file_size(logs / MainThreadWatchdog::kLogName), 1048578u);
    EXPECT_FALSE(fs::exists(logs / MainThreadWatchdog::kPreviousLogName));
    writeFile(logs / MainThreadWatchdog::kPreviousLogName, "older");
    writeFile(logs / MainThreadWatchdog::kLogName, std::string(1048577, 'b'));
    watchdog.appendLog("y\n");
    // The "older" text is replaced, so just one earlier log is kept.
    EXPECT_EQ(fs::file_size(logs / MainThreadWatchdog::kPreviousLogName), 1048577u);
    EXPECT_EQ(readFile(logs / MainThreadWatchdog::kLogName), "y\n");

    // Lines from two threads that both find the file too big rotate it once.
    writeFile(logs / MainThreadWatchdog::kLogName, std::string(1048577, 'c'));
    // A second rotation would replace the big previous log with a file holding one short line, so
    // its size of 1048577 shows that the check and the move happen as one step. The order of the
    // two lines is left open.
    std::thread other([&] { watchdog.appendLog("from the watchdog thread\n"); });
    watchdog.note("from the main thread");
    other.join();
    EXPECT_EQ(fs::file_size(logs / MainThreadWatchdog::kPreviousLogName), 1048577u);
    const std::string current = readFile(logs / MainThreadWatchdog::kLogName);
    EXPECT_NE(current.find("from the watchdog thread\n"), std::string::npos);
    EXPECT_NE(current.find("注：from the main thread\n"), std::string::npos);

    // Without a folder, a note must still return normally.
    MainThreadWatchdog noFolder(0.06, std::nullopt);
    noFolder.note("goes only to the system log");
}

// A project made with the application's services: its clock's four notes land in the one stall
// log file, each a note line in the clock's own words, also with the watchdog kept from starting.
TEST(StallLog, ThePlaybackClocksNotesReachTheFile) {
    ensureApplication();
    TempFolder tmp;
    ScopedEnv state("XDG_STATE_HOME", (tmp / "state").string());
    ScopedEnv off("TAVLEN_STALL_LOG", "0");
    const fs::path logs = tmp / "state/Tavlen/logs";
    // Stops here if the shared watchdog was already made over another folder, since the notes
    // would then miss the file read below.
    ASSERT_EQ(MainThreadWatchdog::shared().logDirectory(), logs) << "the application's one watchdog, first made here";
    ProjectServices services;
    AppDelegate::handClockNotesToStallLog(services);
    VideoEditProject project(services);
    PlayerClock& clock = project.clock();
    clock.setItem(PreviewPlayer::Item{[](double) { return QImage(); }, 60, nullptr});
    playbacktest::FakeEngine engine;
    clock.attachAudioSource(&engine);

    engine.stopped = true;
    clock.play();  // the output had stopped: restarted, then played
    clock.seek(4.25);  // while playing
    // The seek left the engine at 4.25 s, so a picture at 5.0 s is 750 ms off. One such reading
    // writes nothing; the second in a row re-pins the video and writes the third expected note.
    clock.checkDrift(5.0);
    clock.checkDrift(5.0);  // twice off: re-pinned
    engine.failRestart = true;
    clock.pause();
    clock.play();

    const std::vector<std::string> expected = {
        "音频引擎已恢复，重新对齐视频时钟",
        "播放中 seek → 4.250 s（引擎先跳，视频钉过去自己赶）",
        "视频对表：画面 5.000 s、引擎 4.250 s（差 750 ms），重新钉到引擎",
        "音频引擎恢复失败，已暂停播放：no device",
    };
    std::vector<std::string> lines;
    std::istringstream file(readFile(logs / MainThreadWatchdog::kLogName));
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), expected.size()) << readFile(logs / MainThreadWatchdog::kLogName);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // Guards the substr below, which throws when its start lies beyond the end of the line.
        ASSERT_GT(lines[i].size(), 23u) << lines[i];
        EXPECT_EQ(lines[i].substr(23), "  注：" + expected[i]);
    }
    EXPECT_FALSE(MainThreadWatchdog::shared().isRunning());
    // The engine is declared after the project and so is destroyed first; detaching keeps the
    // clock from holding a pointer to it.
    clock.detachAudioSource();
}

TEST(Watchdog, ABlockedMainThreadGivesOneStallWithItsStack) {
    ensureApplication();
    TempFolder tmp;
    MainThreadWatchdog watchdog(0.06, tmp.path());
    EXPECT_FALSE(watchdog.stuckSeconds().has_value()) << "not running yet";
    watchdog.setContextProvider([] { return std::string("section=videoEdit playing=false"); });
    watchdog.start();
    // An empty optional does not equal 0.0, so this waits until the watchdog is running and finds
    // the main thread responsive.
    ASSERT_TRUE(waitUntil([&] { return watchdog.stuckSeconds() == 0.0; }));

    // On a loaded machine the watchdog's own wake-up can come late and log a short stall of its
    // own before the blocked one; the blocked one is the stall whose stack names the blocker.
    std::vector<MainThreadWatchdog::Stall> stalls;
    auto blocked = stalls.end();
    // Each call replaces the vector and then the iterator into it, so the two stay in step. The
    // stall reference taken later is valid only while this is not called again.
    const auto findBlocked = [&] {
        stalls = watchdog.recentStalls();
        blocked = std::find_if(stalls.begin(), stalls.end(), [](const MainThreadWatchdog::Stall& s) {
            return std::any_of(s.stack.begin(), s.stack.end(), [](const std::string& frame) {
                return frame.find("blockMainThreadForStallTest") != std::string::npos;
            });
        });
        return blocked != stalls.end();
    };
    // The blocker is queued, not called here, so it runs from the event loop while the test waits
    // below.
    QTimer::singleShot(0, [] { blockMainThreadForStallTest(300); });
    ASSERT_TRUE(waitUntil(findBlocked)) << "a stall's stack names the blocking function";
    watchdog.stop();
    EXPECT_FALSE(watchdog.stuckSeconds().has_value()) << "stopped";
    const MainThreadWatchdog::Stall& stall = *blocked;
    // The lower bound leaves 50 ms below the 300 ms sleep, and the upper one leaves room for a
    // slow machine.
    EXPECT_GT(stall.duration, 0.25);
    EXPECT_LT(stall.duration, 2.0);
    EXPECT_EQ(stall.context, "section=videoEdit playing=false");
    EXPECT_LE(stall.stack.size(), MainThreadWatchdog::kMaxFrames);

    const std::string log = readFile(tmp / MainThreadWatchdog::kLogName);
    // Built from the recorded duration, so the file must round as wholeMilliseconds does: 0.3124 s
    // would be written as 312 ms.
    const std::string head = "  卡了 " + std::to_string(MainThreadWatchdog::wholeMilliseconds(stall.duration)) +
                             " ms  section=videoEdit playing=false\n";
    EXPECT_NE(log.find(head), std::string::npos) << log;
    EXPECT_NE(log.find("\n    blockMainThreadForStallTest(int) + "), std::string::npos) << log;
}
