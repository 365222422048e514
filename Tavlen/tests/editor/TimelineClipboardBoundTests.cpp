// Timeline items on the clipboard as another program fills Orvik's own type: its bytes, written by
// hand, with a text of 15,000 characters in a title, a rolling number's prefix and suffix, and a
// cue's text, name and effect. Pasted through the paste command, each text is held to what a
// project keeps and the paste says so as a text box does; saved and opened again, the project has
// nothing to put right and holds what the paste left. A text at the bound comes in whole, unsaid.
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/timelineview/TimelineClipboardCommands.h"
#include "Tavlen/editor/widgets/TextBoxLimit.h"
#include "Tavlen/tests/editor/ProjectTestQt.h"
#include "model/project/VideoEditProjectIO.h"
#include "model/tests/project/ProjectTestSupport.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace tavlen;
namespace Commands = tavlen::TimelineClipboardCommands;
using Json = nlohmann::ordered_json;

namespace {

// An emoji (four bytes, one character) and then x's: `characters` in all.
std::string longText(std::size_t characters) { return "\xF0\x9F\x98\x80" + std::string(characters - 1, 'x'); }

// The "number" object is written only when a prefix or a suffix is given, so a plain title comes
// in without one. The id is fixed: a payload with two titles has to change one of them.
Json titleWith(const std::string& title, const std::string& prefix, const std::string& suffix) {
    Json t = {{"id", "11111111-1111-4111-8111-111111111111"}, {"text", title}, {"timelineStart", 1}, {"duration", 3}};
    if (!prefix.empty() || !suffix.empty())
        t["number"] = {{"from", 0}, {"to", 100}, {"prefix", prefix}, {"suffix", suffix}};
    return t;
}

// The cue's own fields sit under "cue", with the translation and hidden flags beside it. The id is
// the same on each call, so a caller offering several cues sets its own.
Json cueWith(const std::string& text, const std::string& name, const std::string& effect) {
    return {{"cue", {{"id", "55555550-5555-4555-8555-555555555555"}, {"index", 1}, {"start", 1}, {"end", 2},
                     {"text", text}, {"styleName", "Default"}, {"layer", 0}, {"name", name}, {"effect", effect}}},
            {"isTranslation", false},
            {"isHidden", false}};
}

// The clipboard's bytes as another program writes them under Orvik's type.
void offer(const Json& texts, const Json& cues, const Json& clips = Json::array()) {
    // Kinds that a test does not use are written as empty arrays, so what is pasted comes from the
    // arguments alone.
    const Json payload = {{"version", 1}, {"clips", clips}, {"shapes", Json::array()},
                          {"texts", texts},  {"filters", Json::array()}, {"cues", cues}};
    // Not deleted here: setMimeData hands the object over to the clipboard.
    auto* data = new QMimeData;
    data->setData(QStringLiteral("com.tavlen.timeline-items"), QByteArray::fromStdString(payload.dump()));
    QGuiApplication::clipboard()->setMimeData(data);
}

using Read = std::function<std::string(const TimelineState&)>;
// One text field of the payload. `fill` offers a clipboard with the given text in that field, and
// `read` takes the same field out of a state, both after the paste and after the file is opened
// again.
struct Place {
    const char* name;
    std::function<void(const std::string& text)> fill;
    Read read;
};

}  // namespace

// Six fields times three lengths make eighteen rounds. Each one fills the clipboard, pastes into a
// new project, compares the text and the notice, then saves, loads and compares again.
TEST(TimelineClipboardBound, EveryPastedTextIsHeldWhereItEntersAndOpensAgainWhole) {
    tavlen::testing::ensureApplication();
    const auto none = Json::array();
    const Read title = [](const TimelineState& s) { return s.textOverlays.at(0).text; };
    const Read prefix = [](const TimelineState& s) { return s.textOverlays.at(0).number->prefix; };
    const Read suffix = [](const TimelineState& s) { return s.textOverlays.at(0).number->suffix; };
    const Read cueText = [](const TimelineState& s) { return s.subtitle->cues.at(0).text; };
    const Read cueName = [](const TimelineState& s) { return s.subtitle->cues.at(0).name; };
    const Read cueEffect = [](const TimelineState& s) { return s.subtitle->cues.at(0).effect; };
    // In each row one field takes the long text and the others are empty or a few characters long,
    // so a notice about length can only come from the field under test.
    const Place places[] = {
        {"a title", [&](const std::string& t) { offer(Json::array({titleWith(t, "", "")}), none); }, title},
        {"a number's prefix", [&](const std::string& t) { offer(Json::array({titleWith("", t, "%")}), none); }, prefix},
        {"a number's suffix", [&](const std::string& t) { offer(Json::array({titleWith("", "$", t)}), none); }, suffix},
        {"a cue's text", [&](const std::string& t) { offer(none, Json::array({cueWith(t, "", "")})); }, cueText},
        {"a cue's name", [&](const std::string& t) { offer(none, Json::array({cueWith("line", t, "")})); }, cueName},
        {"a cue's effect", [&](const std::string& t) { offer(none, Json::array({cueWith("line", "", t)})); }, cueEffect},
    };
    // Characters offered, characters left after the paste, and whether the paste has to give a
    // notice.
    struct Length {
        std::size_t given;
        std::size_t held;
        bool said;
    };
    // The rows are far over the bound, at it and one past it. The emoji makes the unit matter:
    // 10,000 characters are 10,003 bytes of UTF-8 and 10,001 units of UTF-16, so a bound counted
    // in either would cut the middle row and fail it.
    const Length lengths[] = {{15'000, 10'000, true}, {10'000, 10'000, false}, {10'001, 10'000, true}};

    tavlen::testing::TempFolder folder("orvik-paste-bound");
    for (const Place& place : places) {
        for (const Length& length : lengths) {
            const std::string label = std::string(place.name) + " of " + std::to_string(length.given) + " characters";
            place.fill(longText(length.given));
            // A new project and a new clipboard object for each round, so that neither an item nor
            // a notice from the round before can be taken for this one's.
            VideoEditProject project;
            project.setVideoEngineLocator([] { return std::nullopt; });
            TimelineClipboard clipboard;
            // The reads below use at(0), which throws on an empty list, so a refused paste has to
            // stop the test here.
            ASSERT_TRUE(Commands::pasteTimelineItems(project, clipboard, {})) << label;

            const std::string pasted = place.read(project.state());
            // The beginning is what stays: of 15,000 characters, the emoji and the 9,999 x's after
            // it.
            EXPECT_EQ(pasted, longText(length.held)) << label;
            if (length.said) {
                // An assertion, because the lines after it dereference the notice.
                ASSERT_TRUE(project.notice()) << label;
                EXPECT_EQ(*project.notice(), TextBoxLimit::heldSentence()) << label;
                EXPECT_EQ(*project.notice(), "A text holds at most 10,000 characters; the rest of what came in was left out.");
            } else {
                // A text at the bound is not shortened, so a notice here would tell the user of a
                // loss that did not happen.
                EXPECT_FALSE(project.notice()) << label << ": " << project.notice().value_or("");
            }

            const auto file = folder / "Pasted.orvik";
            VideoEditProjectIO::save(project.state(), file, {}, {});
            const VideoEditProjectIO::LoadResult opened = VideoEditProjectIO::load(file);
            // The loader lists what it had to put right. An empty list shows that the paste left
            // nothing beyond the bounds the loader keeps.
            EXPECT_EQ(opened.repairs, std::vector<std::string>{}) << label;
            // Compared inside EXPECT_TRUE, so a failure prints the label and not two texts of
            // 10,000 characters.
            EXPECT_TRUE(place.read(opened.timeline) == pasted) << label;
        }
    }
}

namespace {

// An ordinary clip to start from: two seconds from the start of a ten-second file, at normal
// speed, on the main lane. `set` runs last and can replace any field of the clip, so a notice can
// be put down to the value that the case changed. The test makes no such movie file; the length
// that bounds the clip is the one in "info".
Json movieClip(const std::function<void(Json&)>& set) {
    Json c = {{"id", "22222220-2222-4222-8222-222222222222"}, {"sourceURL", "file:///tmp/orvik-pasted/clip.mov"},
              {"sourceStart", 0}, {"sourceDuration", 2}, {"timelineStart", 0}, {"speed", 1},
              {"info", {{"duration", 10}, {"displaySize", {320, 180}}, {"frameRate", 25}, {"hasAudio", true}}}};
    set(c);
    return {{"clip", c}, {"lane", {{"main", Json::object()}}}, {"needsStillConversion", false}};
}

void offerClips(const Json& clips) { offer(Json::array(), Json::array(), clips); }

}  // namespace

// Values of a clip that no edit makes, which the project's reader would put right when it opens
// again: held where the paste takes them and said, so the project reopens as pasted.
TEST(TimelineClipboardBound, PastedValuesNoEditMakesAreHeldWhereTheyEnter) {
    tavlen::testing::ensureApplication();
    using ReadNumber = std::function<double(const TimelineState&)>;
    // `held` is the value expected both right after the paste and after reopening. `said` is true
    // in the rows where it differs from the value offered.
    struct Case {
        const char* name;
        std::function<void()> fill;
        ReadNumber read;
        double held;
        bool said;
    };
    const ReadNumber speed = [](const TimelineState& s) { return s.mainClips.at(0).speed; };
    const ReadNumber sourceStart = [](const TimelineState& s) { return s.mainClips.at(0).sourceStart; };
    const ReadNumber sourceLength = [](const TimelineState& s) { return s.mainClips.at(0).sourceDuration; };
    const ReadNumber rotation = [](const TimelineState& s) { return s.mainClips.at(0).rotationDegrees; };
    // The inner lambda copies `set`, because it is called in the loop below, when the argument it
    // came from is long gone.
    auto clip = [](std::function<void(Json&)> set) { return [set] { offerClips(Json::array({movieClip(set)})); }; };
    // The highest speed is 360,000, which is 100 hours of 3,600 seconds played in one second: 1e6
    // comes down to it, while 1000 passes. A speed of 0 becomes 0.05 and a source length of 0
    // becomes 0.1. A length of 60 is cut to 10, the file's length, since the clip starts at 0.
    // Rotations are not reduced to one turn: 725 stays 725 and does not become 5.
    const Case cases[] = {
        {"a speed of 1000", clip([](Json& c) { c["speed"] = 1000; }), speed, 1000, false},
        {"a speed past 100 hours a second", clip([](Json& c) { c["speed"] = 1e6; }), speed, 360000, true},
        {"a speed of 0", clip([](Json& c) { c["speed"] = 0; }), speed, 0.05, true},
        {"a speed of 2", clip([](Json& c) { c["speed"] = 2; }), speed, 2, false},
        {"a source start before the file's", clip([](Json& c) { c["sourceStart"] = -5; }), sourceStart, 0, true},
        {"a source length of 0", clip([](Json& c) { c["sourceDuration"] = 0; }), sourceLength, 0.1, true},
        {"a source length past the file's end", clip([](Json& c) { c["sourceDuration"] = 60; }), sourceLength, 10, true},
        {"a rotation of two turns", clip([](Json& c) { c["rotationDegrees"] = 725; }), rotation, 725, false},
        {"a rotation within a turn", clip([](Json& c) { c["rotationDegrees"] = -350; }), rotation, -350, false},
    };
    const std::string sentence =
        "Some pasted clips held a speed or a time that no edit makes; they were brought within what Orvik can play.";
    tavlen::testing::TempFolder folder("orvik-paste-values");
    for (const Case& c : cases) {
        c.fill();
        VideoEditProject project;
        project.setVideoEngineLocator([] { return std::nullopt; });
        TimelineClipboard clipboard;
        ASSERT_TRUE(Commands::pasteTimelineItems(project, clipboard, {})) << c.name;
        EXPECT_DOUBLE_EQ(c.read(project.state()), c.held) << c.name;
        // The whole sentence is compared, and an empty string stands for no notice, so a needless
        // notice fails as surely as a missing one.
        EXPECT_EQ(project.notice().value_or(""), c.said ? sentence : "") << c.name;

        const auto file = folder / "Pasted.orvik";
        VideoEditProjectIO::save(project.state(), file, {}, {});
        const VideoEditProjectIO::LoadResult opened = VideoEditProjectIO::load(file);
        EXPECT_EQ(opened.repairs, std::vector<std::string>{}) << c.name;
        // Read from the opened file, so a value changed by the saving or the loading is caught
        // even when no repair is listed.
        EXPECT_DOUBLE_EQ(c.read(opened.timeline), c.held) << c.name;
    }
}

// Cues another program put on the clipboard: moved past the 100 hours a project's times reach, a time is
// held there as a subtitle file's reader holds it; a cue that then does not end after it starts (one
// ending before its start, one at 370,000 s) is left out. Each is said, and the project opens again
// with nothing to put right and the cues as pasted.
TEST(TimelineClipboardBound, PastedCuesAreHeldAsTheReadersHoldThemAndSaid) {
    tavlen::testing::ensureApplication();
    using Times = std::vector<std::pair<double, double>>;
    // Times are pairs of start and end in seconds. `given` is what the clipboard holds, `landed`
    // what the timeline has after a paste at `playhead`. A null `notice` means that nothing is
    // said.
    struct Case {
        const char* name;
        Times given;
        double playhead;
        Times landed;
        const char* notice;
    };
    // The cases keep bare pointers into these strings, so the strings have to stay alive and
    // unchanged for as long as the table is used.
    const std::string pastTheBound =
        "Some pasted lines ran past the 100:00:00,000 a time may reach; their times past it are now 100:00:00,000.";
    const std::string leftOut = "Some pasted lines were left out: a line must end after it starts.";
    const std::string heldNumbers = "Some pasted items held numbers outside what Orvik can play or draw; they were brought within it.";
    // When both things happen in one paste, the notice carries both sentences in this order, with
    // a space between them.
    const std::string heldAndLeftOut = heldNumbers + " " + leftOut;
    // In the first row all times move by 3.67: 359,990 becomes 359,993.67, and 360,003.67 is held
    // at 360,000, still after its start, so the cue stays. At 370,000 s both ends are held at
    // 360,000, the cue has no length left and is dropped, which is why that row expects two
    // sentences. 90,000 s is 25 hours; a time that wrapped at a day would come back as 3,600.
    const Case cases[] = {
        {"a cue ending at the bound, pasted 3.67 s later", {{0, 1}, {359990, 360000}}, 3.67, {{3.67, 4.67}, {359993.67, 360000}},
         pastTheBound.c_str()},
        {"a cue ending before its start", {{0, 1}, {5, 2}}, 0, {{0, 1}}, leftOut.c_str()},
        {"a cue at 370,000 s", {{0, 1}, {370000, 370002}}, 0, {{0, 1}}, heldAndLeftOut.c_str()},
        {"a cue at 90,000 s, past a day", {{0, 1}, {90000, 90002}}, 0, {{0, 1}, {90000, 90002}}, nullptr},
        {"a cue within the bound", {{0, 1}, {359998, 359999}}, 0, {{0, 1}, {359998, 359999}}, nullptr},
    };
    tavlen::testing::TempFolder folder("orvik-paste-cues");
    for (const Case& c : cases) {
        Json cues = Json::array();
        int n = 0;
        for (const auto& [start, end] : c.given) {
            Json entry = cueWith("line " + std::to_string(++n), "", "");
            // The number becomes the id's last digit, which keeps the ids distinct and well formed
            // for up to nine cues.
            entry["cue"]["id"] = "55555550-5555-4555-8555-55555555555" + std::to_string(n);
            entry["cue"]["start"] = start;
            entry["cue"]["end"] = end;
            cues.push_back(std::move(entry));
        }
        offer(Json::array(), cues);
        VideoEditProject project;
        project.setVideoEngineLocator([] { return std::nullopt; });
        TimelineClipboard clipboard;
        Commands::PasteContext context;
        context.playhead = c.playhead;
        ASSERT_TRUE(Commands::pasteTimelineItems(project, clipboard, context)) << c.name;
        // Rounded to the millisecond, because adding 3.67 to 359,990 in floating point need not
        // give exactly the number written in the table. The subtitle is dereferenced unchecked:
        // each case has a first cue from 0 to 1 that must land.
        auto times = [](const TimelineState& s) {
            Times out;
            for (const SubtitleCue& cue : s.subtitle->cues)
                out.emplace_back(std::round(cue.start * 1000) / 1000, std::round(cue.end * 1000) / 1000);
            return out;
        };
        EXPECT_EQ(times(project.state()), c.landed) << c.name;
        // The null is turned into an empty string first, since a string cannot be compared with a
        // null pointer.
        EXPECT_EQ(project.notice().value_or(""), c.notice ? c.notice : "") << c.name;

        const auto file = folder / "Pasted.orvik";
        VideoEditProjectIO::save(project.state(), file, {}, {});
        const VideoEditProjectIO::LoadResult opened = VideoEditProjectIO::load(file);
        EXPECT_EQ(opened.repairs, std::vector<std::string>{}) << c.name;
        // The same rounding is applied to the reopened cues, so both comparisons use one table.
        EXPECT_EQ(times(opened.timeline), c.landed) << c.name;
    }
}

// Items another program put 100 hours apart on the clipboard: pasted later than 0, the later one would
// start past the 100 hours a project's times reach, where the project's reader would move it back to 0.
// It is held at that bound instead and said, and the project opens again as pasted.
TEST(TimelineClipboardBound, PastedItemsStartAtMostAtTheBound) {
    tavlen::testing::ensureApplication();
    const Json early = titleWith("early", "", "");
    Json late = titleWith("late", "", "");
    // titleWith gives each title the same id, so the second one needs its own.
    late["id"] = "11111112-1111-4111-8111-111111111111";
    late["timelineStart"] = 360000;
    // This one starts a second before the bound and runs a second past it, so it is within the
    // bound as offered and goes over only when the paste moves it.
    const Json shape = {{"kind", "rectangle"}, {"timelineStart", 359999}, {"duration", 2}};
    // Written out here because offer() always leaves the shapes empty.
    const Json payload = {{"version", 1}, {"clips", Json::array()}, {"shapes", Json::array({shape})},
                          {"texts", Json::array({early, late})}, {"filters", Json::array()}, {"cues", Json::array()}};
    auto* data = new QMimeData;
    data->setData(QStringLiteral("com.tavlen.timeline-items"), QByteArray::fromStdString(payload.dump()));
    QGuiApplication::clipboard()->setMimeData(data);

    VideoEditProject project;
    project.setVideoEngineLocator([] { return std::nullopt; });
    TimelineClipboard clipboard;
    Commands::PasteContext context;
    // The earliest item starts at 1, so pasting at 5 moves them all by 4: the early title to 5,
    // the late one to 360,004 and the shape to 360,003. The last two are then held at 360,000.
    context.playhead = 5;
    ASSERT_TRUE(Commands::pasteTimelineItems(project, clipboard, context));
    // Titles and shapes go into one sorted list, so the order in which the state keeps them does
    // not matter. Only starts are compared, not where the items end.
    auto starts = [](const TimelineState& s) {
        std::vector<double> out;
        for (const TextOverlay& t : s.textOverlays) out.push_back(t.timelineStart);
        for (const ShapeAnnotation& shape : s.shapes) out.push_back(shape.timelineStart);
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(starts(project.state()), (std::vector<double>{5, 360000, 360000}));
    EXPECT_EQ(project.notice().value_or(""),
              "Some pasted items would have started past the 100:00:00,000 a time may reach; they start at 100:00:00,000 now.");

    tavlen::testing::TempFolder folder("orvik-paste-late");
    const auto file = folder / "Pasted.orvik";
    VideoEditProjectIO::save(project.state(), file, {}, {});
    const VideoEditProjectIO::LoadResult opened = VideoEditProjectIO::load(file);
    EXPECT_EQ(opened.repairs, std::vector<std::string>{});
    // Had the loader sent the two late items back to 0, this list would read 0, 0, 5.
    EXPECT_EQ(starts(opened.timeline), (std::vector<double>{5, 360000, 360000}));
}
