/*
 * Pins down the value types that describe a recording and the rules that name its files. Naming
 * runs without a file system, because whether a path is taken is asked through a callback that the
 * tests answer from a set or with a constant yes. Requests and results are compared after changing
 * one field of a copy, so a field left out of equality is noticed. The types with fixed cases are
 * walked through tables that also hold their order.
 */
#include "core/recording/ScreenRecordingError.h"
#include "core/recording/ScreenRecordingFileNaming.h"
#include "core/recording/ScreenRecordingRequest.h"
#include "core/recording/ScreenRecordingResult.h"
#include "core/recording/ScreenRecordingSettings.h"
#include "core/recording/ScreenRecordingSource.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <unordered_set>
#include <vector>

using namespace tavlen;

namespace {

// The text is lower case here and upper case below, so the temporary names also show that a
// session is written in upper case. Dereferencing is valid because the literal is a well-formed
// UUID.
const platform::Uuid kSession = *platform::Uuid::fromString("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
const std::string kSessionText = "0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";

// Fields not set here keep their defaults; the comparison test relies on the default frame rate
// being other than fps60.
ScreenRecordingRequest demoRequest() {
    ScreenRecordingRequest r;
    r.sessionID = kSession;
    r.source = ScreenRecordingSource::display(1);
    r.microphone = MicrophoneConfiguration::device("mic-1");
    r.outputURL = "/home/u/Movies/Demo.mov";
    r.capturePixelSize = {1920, 1080};
    r.canvasRatioSnapshot = "auto";
    return r;
}

// Counts the calls and takes the names in `taken`.
struct TakenSet {
    std::set<std::string> taken;
    // Kept in call order with repeats, so a test can check how often names were tried as well as
    // their sequence.
    std::vector<std::string> asked;
    ScreenRecordingFileNaming::IsTaken test() {
        // The callback holds a pointer to this object, so the TakenSet must outlive it and stay
        // where it is.
        return [this](const std::string& p) {
            asked.push_back(p);
            return taken.count(p) > 0;
        };
    }
};

}  // namespace

TEST(ScreenRecordingFileNaming, FreeNameIsAskedOnceAndKept) {
    TakenSet t;
    EXPECT_EQ(ScreenRecordingFileNaming::availableURL("/m/A.mov", t.test()), "/m/A.mov");
    EXPECT_EQ(t.asked, std::vector<std::string>{"/m/A.mov"});
}

TEST(ScreenRecordingFileNaming, NumberedNames) {
    struct Case {
        std::set<std::string> taken;
        std::string path;
        std::string expected;
    };
    // The number goes before the last extension and starts at 2, the plain name counting as the
    // first. With A.mov and A 2.mov taken, the third candidate, A 3.mov, is free and returned. A
    // number already in the name is part of the stem and is not counted up.
    const std::vector<Case> cases = {
        {{"/m/A.mov", "/m/A 2.mov"}, "/m/A.mov", "/m/A 3.mov"},
        {{"/m/Demo-Mic.m4a"}, "/m/Demo-Mic.m4a", "/m/Demo-Mic 2.m4a"},
        {{"/m/Notes"}, "/m/Notes", "/m/Notes 2"},                   // no extension
        {{"/m/a.b.mov"}, "/m/a.b.mov", "/m/a.b 2.mov"},             // only the last extension
        {{"/m/Take 2.mov"}, "/m/Take 2.mov", "/m/Take 2 2.mov"},   // a number already there
    };
    for (const auto& c : cases) {
        TakenSet t{c.taken, {}};
        EXPECT_EQ(ScreenRecordingFileNaming::availableURL(c.path, t.test()), c.expected) << c.path;
    }
}

TEST(ScreenRecordingFileNaming, AllTakenGivesTheGivenNameBackAfterTrying999) {
    TakenSet t;
    auto all = [&t](const std::string& p) {
        t.asked.push_back(p);
        return true;
    };
    // When no name is free the plain one comes back, so the result may be a taken path and is no
    // proof that a move there will overwrite nothing.
    EXPECT_EQ(ScreenRecordingFileNaming::availableURL("/m/A.mov", all), "/m/A.mov");
    // The plain name and the numbers 2 to 999 make 1 + 998 = 999 questions. This is an assertion
    // because the next lines index into the list.
    ASSERT_EQ(t.asked.size(), 999u);
    EXPECT_EQ(t.asked[1], "/m/A 2.mov");
    EXPECT_EQ(t.asked.back(), "/m/A 999.mov");
    // The microphone rule gives its default name back the same way.
    EXPECT_EQ(ScreenRecordingRequest::availableMicrophoneURL("/m/A.mov", all), "/m/A-Mic.m4a");
}

TEST(ScreenRecordingRequest, MicrophoneNames) {
    // The movie's extension is dropped before the suffix is added, so a movie without one gives
    // the same microphone name.
    EXPECT_EQ(ScreenRecordingRequest::defaultMicrophoneURL("/m/Talk.mov"), "/m/Talk-Mic.m4a");
    EXPECT_EQ(ScreenRecordingRequest::defaultMicrophoneURL("/m/Talk"), "/m/Talk-Mic.m4a");
    TakenSet t{{"/m/Talk-Mic.m4a"}, {}};
    // The number is added to the finished microphone name, giving Talk-Mic 2 and not Talk 2-Mic;
    // recovery recognises only the first form.
    EXPECT_EQ(ScreenRecordingRequest::availableMicrophoneURL("/m/Talk.mov", t.test()), "/m/Talk-Mic 2.m4a");

    auto r = demoRequest();
    EXPECT_EQ(r.microphoneURL(), "/home/u/Movies/Demo-Mic.m4a");
    // The override replaces the derived path whole, its folder included, and is taken as it
    // stands.
    r.microphoneOutputOverride = "/other/Talk 2.m4a";
    EXPECT_EQ(r.microphoneURL(), "/other/Talk 2.m4a");
}

TEST(ScreenRecordingRequest, TemporaryNamesLieBesideTheirFinalPlace) {
    auto r = demoRequest();
    using K = ScreenRecordingRequest::TemporaryKind;
    // A temporary name is a dot, the final stem, the session, .partial and the final extension. It
    // lies in the final file's own folder, and the session keeps two recordings of the same name
    // apart.
    EXPECT_EQ(r.temporaryURL(K::main), "/home/u/Movies/.Demo." + kSessionText + ".partial.mov");
    EXPECT_EQ(r.temporaryURL(K::microphone), "/home/u/Movies/.Demo-Mic." + kSessionText + ".partial.m4a");
    r.microphoneOutputOverride = "/other/Talk 2.m4a";
    // The microphone's temporary follows the override to its folder and stem, number included,
    // while the movie's stays where it was.
    EXPECT_EQ(r.temporaryURL(K::microphone), "/other/.Talk 2." + kSessionText + ".partial.m4a");
    EXPECT_EQ(r.temporaryURL(K::main), "/home/u/Movies/.Demo." + kSessionText + ".partial.mov");
    EXPECT_EQ(ScreenRecordingRequest::rawValue(K::main), "main");
    EXPECT_EQ(ScreenRecordingRequest::rawValue(K::microphone), "microphone");
}

TEST(ScreenRecordingRequest, ComparedAndHashedFieldByField) {
    const auto a = demoRequest();
    auto b = a;
    EXPECT_EQ(a, b);
    // Equal requests must hash alike, or an unordered set could hold the same request twice.
    EXPECT_EQ(std::hash<ScreenRecordingRequest>{}(a), std::hash<ScreenRecordingRequest>{}(b));
    b.microphoneOutputOverride = "/m/Demo-Mic 2.m4a";
    EXPECT_NE(a, b);
    auto c = a;
    c.frameRate = ProjectFrameRate::fps60;
    EXPECT_NE(a, c);
    auto d = a;
    d.microphone = MicrophoneConfiguration::device("mic-2");
    EXPECT_NE(a, d);
    std::unordered_set<ScreenRecordingRequest> set{a, b, c, d, a};
    // Five values go in and a occurs twice, so four remain; a field ignored by equality could
    // merge two of them.
    EXPECT_EQ(set.size(), 4u);
}

TEST(ScreenRecordingSource, CasesAndPayloads) {
    const ScreenRect rect{10, 20, 300, 200};
    const auto r1 = ScreenRecordingSource::region(2, rect);
    const auto r2 = ScreenRecordingSource::region(2, rect);
    EXPECT_EQ(r1, r2);
    EXPECT_EQ(std::hash<ScreenRecordingSource>{}(r1), std::hash<ScreenRecordingSource>{}(r2));
    EXPECT_NE(r1, ScreenRecordingSource::region(3, rect));
    EXPECT_NE(r1, ScreenRecordingSource::region(2, {10, 20, 300, 201}));
    // Same number, different case.
    EXPECT_NE(ScreenRecordingSource::display(7), ScreenRecordingSource::window(7));

    EXPECT_EQ(ScreenRecordingSource::display(7).displayID(), 7u);
    EXPECT_EQ(r1.displayID(), 2u);
    EXPECT_EQ(ScreenRecordingSource::window(7).displayID(), std::nullopt);
    // A display or region takes in whatever lies on it, the control window included, so that has
    // to be left out; a window source names just one window.
    EXPECT_TRUE(ScreenRecordingSource::display(7).needsControlWindowExclusion());
    EXPECT_TRUE(r1.needsControlWindowExclusion());
    EXPECT_FALSE(ScreenRecordingSource::window(7).needsControlWindowExclusion());
}

TEST(RegionAspectRatio, RawValuesTitlesAndValues) {
    struct Case {
        RegionAspectRatio ratio;
        const char* raw;
        const char* title;
        std::optional<double> value;
    };
    // The order counts, because the loop compares position i with allCases[i]. Values are width
    // over height, so 9:16 is 9 / 16 = 0.5625, and free has no value at all.
    const Case cases[] = {
        {RegionAspectRatio::free, "free", "Free", std::nullopt},
        {RegionAspectRatio::wide16x9, "wide16x9", "16:9", 16.0 / 9.0},
        {RegionAspectRatio::tall9x16, "tall9x16", "9:16", 0.5625},
        {RegionAspectRatio::standard4x3, "standard4x3", "4:3", 4.0 / 3.0},
        {RegionAspectRatio::tall3x4, "tall3x4", "3:4", 0.75},
        {RegionAspectRatio::square, "square", "1:1", 1.0},
    };
    ASSERT_EQ(RegionAspectRatios::allCases.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        EXPECT_EQ(RegionAspectRatios::allCases[i], c.ratio);
        EXPECT_EQ(rawValue(c.ratio), c.raw);
        EXPECT_EQ(title(c.ratio), c.title);
        // The doubles are compared exactly, so 16:9 must be the quotient itself and not a rounded
        // 1.7778.
        EXPECT_EQ(value(c.ratio), c.value) << c.raw;
        EXPECT_EQ(RegionAspectRatios::fromRaw(c.raw), c.ratio);
    }
    // The title is no substitute for the raw name, and case counts; unknown text gives nullopt and
    // not free.
    EXPECT_EQ(RegionAspectRatios::fromRaw("16:9"), std::nullopt);
    EXPECT_EQ(RegionAspectRatios::fromRaw("Wide16x9"), std::nullopt);
    EXPECT_EQ(RegionAspectRatios::fromRaw(""), std::nullopt);
}

TEST(ScreenRecordingSettings, MicrophoneAndCursor) {
    const auto mic = MicrophoneConfiguration::device("abc");
    EXPECT_TRUE(mic.isEnabled());
    EXPECT_EQ(mic.deviceID(), "abc");
    EXPECT_FALSE(MicrophoneConfiguration::disabled().isEnabled());
    EXPECT_EQ(MicrophoneConfiguration::disabled().deviceID(), std::nullopt);
    EXPECT_NE(mic, MicrophoneConfiguration::disabled());

    const auto cursor = CursorConfiguration::defaultConfiguration();
    EXPECT_TRUE(cursor.showsCursor);
    EXPECT_FALSE(cursor.showsClicks);
    // Both ways to get a default must agree, or code that skips the named one would record with
    // other cursor settings.
    EXPECT_EQ(cursor, CursorConfiguration{});
}

TEST(ScreenRecordingResult, OptionalFieldsDefaultToNone) {
    ScreenRecordingResult r;
    r.mainURL = "/m/A.mov";
    EXPECT_EQ(r.microphoneURL, std::nullopt);
    EXPECT_EQ(r.partialReason, std::nullopt);
    auto s = r;
    s.partialReason = "late audio";
    EXPECT_NE(r, s);
    // Different values may share a hash in principle; this checks that partialReason enters it for
    // these two.
    EXPECT_NE(std::hash<ScreenRecordingResult>{}(r), std::hash<ScreenRecordingResult>{}(s));
}

TEST(ScreenRecordingError, CasesPayloadsAndFatality) {
    using E = ScreenRecordingError;
    // Listed in the order of Kind, since the loop expects each index to equal the numeric value of
    // its kind. A kind inserted in the middle shifts all that follow.
    const std::vector<E> all = {
        E::screenCaptureNotAuthorized(), E::pickerCancelled(),   E::sourceUnavailable(),
        E::microphoneNotAuthorized(),    E::insufficientDiskSpace(5, 3), E::diskFullDuringRecording(),
        E::streamFailed("lost"),         E::writerFailed("lost"), E::outputNotWritable(),
        E::controlWindowUnavailable(),   E::ambiguousSource()};
    ASSERT_EQ(all.size(), E::kindCount);
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(static_cast<std::size_t>(all[i].kind()), i);
        // Only the refused microphone is non-fatal; a newly added kind has to be fatal unless this
        // line is changed with it.
        EXPECT_EQ(all[i].isNonFatal(), all[i].kind() == E::Kind::microphoneNotAuthorized) << i;
        // Compares each pair in both directions. streamFailed and writerFailed carry the same text
        // here, so only their kind can tell them apart.
        for (std::size_t j = 0; j < all.size(); ++j) EXPECT_EQ(all[i] == all[j], i == j);
    }
    EXPECT_EQ(caseName(E::Kind::ambiguousSource), "ambiguousSource");
    EXPECT_EQ(E::insufficientDiskSpace(5, 3).diskSpace(), (E::DiskSpace{5, 3}));
    EXPECT_NE(E::insufficientDiskSpace(5, 3), E::insufficientDiskSpace(5, 4));
    EXPECT_NE(E::writerFailed("a"), E::writerFailed("b"));
    EXPECT_EQ(E::writerFailed("a").carriedMessage(), "a");
    EXPECT_EQ(E::pickerCancelled().carriedMessage(), "");

    // What a thrown failure says: the carried message, else the case name.
    EXPECT_STREQ(ScreenRecordingFailure(E::writerFailed("disk gone")).what(), "disk gone");
    EXPECT_STREQ(ScreenRecordingFailure(E::outputNotWritable()).what(), "outputNotWritable");
    // The exception keeps the error itself, so a handler can read its kind and payload without
    // parsing what().
    EXPECT_EQ(ScreenRecordingFailure(E::outputNotWritable()).error(), E::outputNotWritable());
}
