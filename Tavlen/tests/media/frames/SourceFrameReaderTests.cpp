// How a delivered source frame is described: file identities, media times as JSON, and the
// half-open source window.
#include "Tavlen/media/frames/SourceFrameReader.h"
#include "model/tests/project/ProjectTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tavlen;
using namespace tavlen::testing;
namespace SFR = tavlen::SourceFrameReader;

TEST(SourceFrameIdentity, OnlyNonEmptyRegularFilesHaveOne) {
    TempFolder tmp;
    const auto file = writeFile(tmp / "a.mov", "data");
    writeFile(tmp / "empty.mov", "");
    // The folder "x" does not exist, so the path is tidied as text, and the identity names the
    // plain path of the file.
    const std::optional<SFR::FileIdentity> id = SFR::fileIdentity(tmp.path() / "x" / ".." / "a.mov");
    ASSERT_TRUE(id);
    EXPECT_EQ(id->path, file.string());
    EXPECT_EQ(id->bytes, 4u);
    EXPECT_GT(id->modified, 1e9);
    EXPECT_FALSE(SFR::fileIdentity(tmp / "empty.mov"));
    EXPECT_FALSE(SFR::fileIdentity(tmp / "missing.mov"));
    EXPECT_FALSE(SFR::fileIdentity(tmp.path()));
    // The new content has 10 bytes instead of 4, so the identities differ even if both writes got
    // the same time.
    std::filesystem::remove(file);
    writeFile(tmp / "a.mov", "other data");
    EXPECT_NE(SFR::fileIdentity(file), id) << "a rewritten file is another file";
}

TEST(SourceFrameTime, WindowsAreHalfOpenAndTimesKeepTheirParts) {
    struct Case {
        double time, start, duration;
        bool inside;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The window [-1, 3) would contain 1, but a negative start is refused outright, as are an
    // empty and an endless window. In the last case start plus duration overflows a double.
    for (const Case& c : {Case{0, 0, 2, true}, Case{1.999, 0, 2, true}, Case{2, 0, 2, false}, Case{1, -1, 4, false},
                          Case{1, 0, 0, false}, Case{1, 0, inf, false}, Case{1, 1e308, 1e308, false}})
        EXPECT_EQ(SFR::isTime(SampleTime::fromSeconds(c.time), c.start, c.duration), c.inside)
            << c.time << " in " << c.start << "+" << c.duration;
    EXPECT_FALSE(SFR::isTime(SampleTime{}, 0, 2)) << "an invalid time";
    // 1.0001 s is 600.06 ticks of 1/600 s. It is kept as 600, and flags 3 marks it as both valid
    // and rounded.
    EXPECT_EQ(SFR::timeJSON(SampleTime::fromSeconds(1.0001)).encodedData(),
              R"({"epoch":"0","flags":3,"seconds":1,"timescale":600,"value":"600"})");
    // JSON has no NaN, so an invalid time carries null seconds and zeros.
    EXPECT_EQ(SFR::timeJSON(SampleTime::fromSeconds(std::nan(""))).encodedData(),
              R"({"epoch":"0","flags":0,"seconds":null,"timescale":0,"value":"0"})");
}
