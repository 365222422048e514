// What a computation's file identity log holds and when its reads still hold: each file once,
// an inner log handing its reads on, a file that answered two ways never holding again, and every
// kind of change to a file that its identity sees.
#include "Tavlen/media/frames/FileIdentityLog.h"
#include "Tavlen/media/frames/SourceFrameReader.h"
#include "model/tests/project/ProjectTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace tavlen;
using namespace tavlen::testing;
namespace fs = std::filesystem;
namespace SFR = tavlen::SourceFrameReader;

TEST(FileIdentityLog, NotesEachFileOnceAndHandsInnerReadsOn) {
    TempFolder tmp;
    const fs::path a = writeFile(tmp / "a.mov", "aaaa");
    const fs::path b = writeFile(tmp / "b.mov", "bb");
    EXPECT_FALSE(FileIdentityLog::isOpen());
    (void)SFR::fileIdentity(a);  // no log open: nothing is noted anywhere

    FileIdentityLog outer;
    EXPECT_TRUE(FileIdentityLog::isOpen());
    (void)SFR::fileIdentity(a);
    (void)SFR::fileIdentity(a);
    {
        FileIdentityLog inner;
        (void)SFR::fileIdentity(b);
        (void)SFR::fileIdentity(tmp / "missing.mov");
        ASSERT_EQ(inner.reads().size(), 2u);
        EXPECT_EQ(inner.reads()[0].path, b);
        EXPECT_EQ(inner.reads()[1].answer, "none");
        EXPECT_EQ(outer.reads().size(), 1u) << "an inner log's reads reach the outer one when it closes";
    }
    ASSERT_EQ(outer.reads().size(), 3u);
    EXPECT_EQ(outer.reads()[0].path, a);
    EXPECT_EQ(outer.reads()[1].path, b);
    EXPECT_TRUE(FileIdentityLog::stillHolds(outer.reads()));
}

// Each change a file's identity sees ends the reads' holding; a file read again unchanged does not.
TEST(FileIdentityLog, ReadsStopHoldingWhenTheirFileChanges) {
    struct Case {
        std::string name;
        std::function<void(const fs::path&)> change;
        bool holds;
    };
    const std::vector<Case> cases = {
        {"nothing changes", [](const fs::path&) {}, true},
        {"rewritten with other bytes", [](const fs::path& f) { writeFile(f, "other data"); }, false},
        {"touched", [](const fs::path& f) { fs::last_write_time(f, fs::last_write_time(f) + std::chrono::seconds(5)); },
         false},
        {"removed", [](const fs::path& f) { fs::remove(f); }, false},
        {"replaced by a folder", [](const fs::path& f) { fs::remove(f); fs::create_directory(f); }, false},
        {"emptied", [](const fs::path& f) { writeFile(f, ""); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder tmp;
        const fs::path file = writeFile(tmp / "a.mov", "aaaa");
        std::vector<FileIdentityLog::Read> reads;
        {
            FileIdentityLog log;
            (void)SFR::fileIdentity(file);
            reads = log.reads();
        }
        c.change(file);
        EXPECT_EQ(FileIdentityLog::stillHolds(reads), c.holds);
    }
}

// A file that changed while the computation read it answered two ways: no later check can hold
// for both, so a result built on it is never trusted again.
TEST(FileIdentityLog, AFileThatAnsweredTwoWaysNeverHoldsAgain) {
    TempFolder tmp;
    const fs::path file = writeFile(tmp / "a.mov", "aaaa");
    FileIdentityLog log;
    (void)SFR::fileIdentity(file);
    writeFile(file, "changed meanwhile");
    (void)SFR::fileIdentity(file);
    EXPECT_EQ(log.reads().size(), 2u);
    EXPECT_FALSE(FileIdentityLog::stillHolds(log.reads()));
}
