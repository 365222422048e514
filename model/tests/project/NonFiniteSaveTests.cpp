// A project whose state holds NaN or infinity in any number saves, the file is valid JSON
// that still holds the key (judged by jq), and it reopens with the field's default.
#include "model/project/NonFiniteRepair.h"
#include "model/project/ProjectDocumentCoding.h"
#include "model/project/VideoEditProjectIO.h"
#include "ProjectTestSupport.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>

using namespace tavlen;
using tavlen::testing::TempFolder;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Runs jq on a file; gives its trimmed output, or nullopt when jq is missing or fails.
std::optional<std::string> jq(const std::string& filter, const std::filesystem::path& file) {
    // With -e, jq exits with a failure when the result is null or false, so a missing key gives
    // nullopt here instead of the text "null". With -r a string would come out without quotes.
    std::string cmd = "jq -e -r '" + filter + "' '" + file.string() + "' 2>/dev/null";
    // The smart pointer closes the pipe should appending to the output throw.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(cmd.c_str(), "r"), ::pclose);
    if (!pipe) return std::nullopt;
    std::string out;
    std::array<char, 256> buf{};
    while (std::fgets(buf.data(), buf.size(), pipe.get())) out += buf.data();
    // Ownership is released first because the exit status is needed, and closing the same pipe
    // again in the destructor would be undefined.
    int rc = ::pclose(pipe.release());
    if (rc != 0) return std::nullopt;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// Fills every list and optional that the damage functions below index or dereference, such as the
// first cue's words and the overlay's shadow and number. A new case that reaches into another
// optional part must have it set here first. All numbers have to stay finite, as the repair test
// expects this state to need no change.
TimelineState richState() {
    TimelineState s;
    EditClip clip;
    clip.sourceURL = "file:///media/a.mov";
    clip.sourceDuration = 4;
    s.mainClips.push_back(clip);
    SubtitleDocumentModel doc;
    SubtitleCue cue;
    cue.start = 1;
    cue.end = 2;
    cue.text = "hello";
    cue.words = std::vector<SubtitleCueWord>{SubtitleCueWord{0, 5, 0.1, 0.4}};
    doc.cues.push_back(cue);
    doc.styles.push_back(SubtitleStyle{});
    s.subtitle = doc;
    TextOverlay text;
    text.text = "title";
    text.style.shadow = TextShadow::defaultValue();
    text.number = NumberRoll{};
    s.textOverlays.push_back(text);
    s.subtitleLayout = SubtitleLayout{};
    s.projectSubtitleStyle = BurnInStyle::defaultStyle();
    s.subtitleHighlight = SubtitleWordHighlight{};
    ShapeAnnotation shape;
    s.shapes.push_back(shape);
    return s;
}

// One number to spoil. The expected value is compared twice, with what jq reads from the saved
// file and with what readBack gives after loading, so readBack may return a derived value, such as
// a cue's duration, if it equals the same number.
struct Case {
    const char* name;
    std::function<void(TimelineState&)> damage;
    const char* jqPath;  // where the repaired number stands in the file
    double expected;     // the field's default
    std::function<double(const TimelineState&)> readBack;
};

}  // namespace

TEST(NonFiniteSaveTests, EveryDamagedNumberSavesAndReopensWithItsDefault) {
    ORVIK_REQUIRE_TOOL("jq");
    // For example, a style's font size is set to NaN, the file must then hold 48, and the loaded
    // style must have 48 again. The filter for the text animation ends in // 0.6, which jq uses
    // when the key is absent, so that case also accepts a file without the key.
    const std::vector<Case> cases = {
        {"cue start", [](TimelineState& s) { s.subtitle.edit().cues[0].start = kNaN; }, ".timeline.subtitle.cues[0].start", 0,
         [](const TimelineState& s) { return s.subtitle->cues[0].start; }},
        // Saved as 0, before the cue's start: it reopens ending where it starts, showing for no time.
        {"cue end", [](TimelineState& s) { s.subtitle.edit().cues[0].end = kInf; }, ".timeline.subtitle.cues[0].end", 0,
         [](const TimelineState& s) { return s.subtitle->cues[0].duration(); }},
        {"word start", [](TimelineState& s) { (*s.subtitle.edit().cues[0].words)[0].start = -kInf; },
         ".timeline.subtitle.cues[0].words[0].start", 0,
         [](const TimelineState& s) { return (*s.subtitle->cues[0].words)[0].start; }},
        {"style font size", [](TimelineState& s) { s.subtitle.edit().styles[0].fontSize = kNaN; },
         ".timeline.subtitle.styles[0].fontSize", 48, [](const TimelineState& s) { return s.subtitle->styles[0].fontSize; }},
        {"layout scale", [](TimelineState& s) { s.subtitleLayout->fontScale = kNaN; },
         ".timeline.subtitleLayout.fontScale", 1, [](const TimelineState& s) { return s.subtitleLayout->fontScale; }},
        {"burn-in size", [](TimelineState& s) { s.projectSubtitleStyle->fontSize = kInf; },
         ".timeline.projectSubtitleStyle.fontSize", 56,
         [](const TimelineState& s) { return s.projectSubtitleStyle->fontSize; }},
        {"burn-in colour", [](TimelineState& s) { s.projectSubtitleStyle->fillColor.red = kNaN; },
         ".timeline.projectSubtitleStyle.fillColor.red", 0,
         [](const TimelineState& s) { return s.projectSubtitleStyle->fillColor.red; }},
        {"highlight scale", [](TimelineState& s) { s.subtitleHighlight->scale = kNaN; },
         ".timeline.subtitleHighlight.scale", 1.1, [](const TimelineState& s) { return s.subtitleHighlight->scale; }},
        {"clip speed", [](TimelineState& s) { s.mainClips.edit(0).speed = kInf; }, ".timeline.mainClips[0].speed", 1,
         [](const TimelineState& s) { return s.mainClips[0].speed; }},
        {"text size", [](TimelineState& s) { s.textOverlays[0].style.fontSize = kNaN; },
         ".timeline.textOverlays[0].style.fontSize", 96,
         [](const TimelineState& s) { return s.textOverlays[0].style.fontSize; }},
        {"shadow blur", [](TimelineState& s) { s.textOverlays[0].style.shadow->blur = kNaN; },
         ".timeline.textOverlays[0].style.shadow.blur", 0,
         [](const TimelineState& s) { return s.textOverlays[0].style.shadow->blur; }},
        {"rolling number", [](TimelineState& s) { s.textOverlays[0].number->from = kInf; },
         ".timeline.textOverlays[0].number.from", 0,
         [](const TimelineState& s) { return s.textOverlays[0].number->from; }},
        {"text animation", [](TimelineState& s) { s.textOverlays[0].animation.intensity = kNaN; },
         ".timeline.textOverlays[0].animation.intensity // 0.6", 0.6,
         [](const TimelineState& s) { return s.textOverlays[0].animation.intensity; }},
        {"shape width", [](TimelineState& s) { s.shapes[0].lineWidth = kNaN; }, ".timeline.shapes[0].lineWidth", 6,
         [](const TimelineState& s) { return s.shapes[0].lineWidth; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The folder belongs to one case, so a file saved by an earlier case can't be read in its
        // place.
        TempFolder folder;
        const auto file = folder / "damaged.orvik";
        // Each case starts from a new state; otherwise the damage would add up and a failure would
        // no longer point to one field.
        TimelineState state = richState();
        c.damage(state);
        ASSERT_NO_THROW(VideoEditProjectIO::save(state, file, {}, {}));
        // The file is read with jq before the project's own loader sees it, so a default filled in
        // while loading can't hide a wrong or missing number in the file.
        std::optional<std::string> value = jq(c.jqPath, file);
        ASSERT_TRUE(value) << "the key is missing or the file is no JSON";
        EXPECT_DOUBLE_EQ(std::stod(*value), c.expected);
        // Declared outside the macro, whose statement runs in a block of its own, so that the
        // result can still be read afterwards.
        VideoEditProjectIO::LoadResult loaded;
        ASSERT_NO_THROW(loaded = VideoEditProjectIO::load(file));
        EXPECT_DOUBLE_EQ(c.readBack(loaded.timeline), c.expected);
    }
}

TEST(NonFiniteSaveTests, RepairReportsWhetherItChangedAnything) {
    TimelineState state = richState();
    // An undamaged state must report false, which also proves that the sample state holds no bad
    // number to begin with.
    EXPECT_FALSE(repairNonFinite(state));
    state.subtitle.edit().cues[0].start = kNaN;
    state.textOverlays[0].style.letterSpacing = kInf;
    // The two bad values sit in different parts of the state, a cue and a text style, and one call
    // has to mend both.
    EXPECT_TRUE(repairNonFinite(state));
    EXPECT_EQ(state.subtitle->cues[0].start, 0);
    EXPECT_EQ(state.textOverlays[0].style.letterSpacing, 0);
    // The second call finds nothing left to do, so repairing twice is the same as repairing once.
    EXPECT_FALSE(repairNonFinite(state));

    TimelineRowHeights heights;
    heights.main = kNaN;
    heights.lanes[platform::Uuid::random()] = kInf;
    heights.lanes[platform::Uuid::random()] = 40;
    EXPECT_TRUE(repairNonFinite(heights));
    // The main height is optional, so a bad one becomes empty instead of getting a number. Of the
    // two lanes one entry must remain, since a lane with an infinite height is removed from the
    // map.
    EXPECT_FALSE(heights.main);
    EXPECT_EQ(heights.lanes.size(), 1u);
}

// The document writer sorts the keys of the tree it is given and escapes slashes itself;
// its bytes must be those of the library's dump of a sorted copy with every slash escaped.
TEST(NonFiniteSaveTests, DocumentBytesMatchASortedDumpOfTheSameTree) {
    TimelineState state = richState();
    state.mainClips.edit(0).sourceURL = "file:///media/caf%C3%A9/a%20b.mov";
    // Gathers what a string writer can get wrong: a slash, quotes, a backslash, a tab, a line
    // break, a control character, text of several bytes per character, and the byte FF, which is
    // never valid in UTF-8.
    state.textOverlays[0].text = "Grüße / \"quoted\" \\ back\ttab\nline \x01 控制 \xff bad";
    // These numbers test how doubles are printed: 0.1 + 0.2 is 0.30000000000000004 and needs 17
    // digits to survive, while 1e21 and -1e-7 are large and small enough to call for an exponent.
    state.textOverlays[0].centerX = 0.1 + 0.2;
    state.textOverlays[0].duration = 1e21;
    state.textOverlays[0].rotationDegrees = -1e-7;
    ProjectDocumentCoding::VideoEditProjectFile doc;
    doc.formatVersion = 34;
    doc.timeline = state.toJson();
    MediaRecord r;
    r.path = "/media/a.mov";
    r.fileName = "a.mov";
    r.byteSize = 1234;
    // Two equal records make the media array hold more than one element, so separators and
    // indentation between objects are compared as well.
    doc.media = {r, r};
    doc.rowHeights.main = 72.5;

    // Rebuilds the document's top level by hand. A key added to the file format has to be added
    // here too, or the bytes will differ.
    nlohmann::ordered_json top = nlohmann::ordered_json::object();
    top["formatVersion"] = doc.formatVersion;
    top["media"] = nlohmann::ordered_json::array({r.toJson(), r.toJson()});
    top["rowHeights"] = doc.rowHeights.toJson();
    // Taken from the same document, so both sides carry the same time.
    top["savedAt"] = ProjectDocumentCoding::formatDate(doc.savedAt);
    top["timeline"] = doc.timeline;
    // Parsing into the plain json type sorts the keys at every level, because its objects are
    // ordered maps, while ordered_json keeps the order of insertion. The replace handler is needed
    // since the default one throws on the FF byte; it writes the replacement character U+FFFD
    // instead.
    const nlohmann::json sorted = nlohmann::json::parse(top.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    std::string reference;
    // In JSON a slash can stand only inside a string, so escaping each one in the finished text is
    // enough: a/b becomes a\/b.
    for (char ch : sorted.dump(2, ' ', false, nlohmann::json::error_handler_t::replace)) {
        if (ch == '/') reference += '\\';
        reference += ch;
    }
    // The library's dump ends at the closing brace, but the document ends with a line break.
    reference += '\n';
    EXPECT_EQ(ProjectDocumentCoding::encode(doc), reference);
}
