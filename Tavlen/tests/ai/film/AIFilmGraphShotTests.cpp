// Decoding a stored production shot into its film and render declarations: the size limits
// checked before parsing, the readers' refusals passed through, the context rule, and which
// frame inputs a render takes.
#include "Tavlen/ai/film/AIFilmGraphShot.h"

#include "Tavlen/tests/cloud/film/FilmFixtures.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using tavlen::FilmProductionState;
using tavlen::PellamFilm;
using tavlen::PellamFilmError;
using tavlen::AIFilmProductionGraph::Shot;
using mcpkit::JSONValue;

// Fields other than the two texts keep their defaults, so what decoding says about such a record
// comes from the film and render texts alone.
FilmProductionState::Shot storedShot(std::string film, std::string render) {
    FilmProductionState::Shot record;
    record.film = std::move(film);
    record.render = std::move(render);
    return record;
}

// JSON text padded with trailing blanks (still the same document) to exactly `size` bytes.
std::string paddedTo(std::string text, std::size_t size) {
    // A resize also cuts, so `size` must be at least the length of the text; a shorter one would
    // drop the end of the document instead of padding it.
    text.resize(size, ' ');
    return text;
}

// Swaps the first occurrence only. A pattern the fixture no longer holds is reported here and the
// text comes back unchanged, so a stale pattern shows as its own failure beside whatever the
// decode then does.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(AIFilmGraphShot, DecodesTheStoredDeclarationsUnchanged) {
    const auto record = storedShot(filmtest::middleShotText(), filmtest::renderText());
    const Shot shot = Shot::decode(record);
    // The decoded shot carries the stored record along with the two parsed forms, and the record
    // must come through equal to what was handed in.
    EXPECT_EQ(shot.record, record);
    EXPECT_EQ(shot.film, filmtest::middleShot());
    // The render reader takes a pointer, so the parsed value needs a name that outlives the call.
    // The path passed with it is where the reader's refusals are placed.
    const JSONValue render = JSONValue::decode(filmtest::renderText());
    EXPECT_EQ(shot.render, PellamFilm::Render::decode(&render, "production.render"));
    EXPECT_EQ(shot.film.shot.id, "s2");
}

struct SizeCase {
    std::string name;
    std::size_t filmBytes;    // 0: the plain fixture
    std::size_t renderBytes;  // 0: the plain fixture
    bool garbageTail;         // pad with text that is no JSON, to show nothing was parsed
    bool refused;
};

TEST(AIFilmGraphShot, StoredDeclarationSizeLimits) {
    using tavlen::AIFilmProductionGraph::maximumStoredFilmBytes;
    using tavlen::AIFilmProductionGraph::maximumStoredRenderBytes;
    // The limits are pinned as plain numbers, 128 × 1024 and 32 × 1024, because the cases below
    // spell out the same numbers. Changing a constant fails here first and shows which rows to
    // move with it.
    EXPECT_EQ(maximumStoredFilmBytes, 131072u);
    EXPECT_EQ(maximumStoredRenderBytes, 32768u);
    // A limit is inclusive: 131072 bytes of film decode and 131073 are refused, and likewise 32768
    // and 32769 for the render. Each row at a limit leaves the other text as the plain fixture, so
    // one limit is tried at a time; the last row breaks both and still expects the one refusal.
    const std::vector<SizeCase> cases = {
        {"film at the limit", 131072, 0, false, false},
        {"film one byte over", 131073, 0, true, true},
        {"render at the limit", 0, 32768, false, false},
        {"render one byte over", 0, 32769, true, true},
        {"both over", 131073, 32769, true, true},
    };
    for (const auto& c : cases) {
        // Builds a text of exactly the wanted size, or leaves the fixture alone for 0. Blanks keep
        // it valid JSON for the rows that must decode; a garbage tail makes it unparsable for the
        // rows that must be refused by size.
        const auto pad = [&](std::string text, std::size_t bytes) {
            if (bytes == 0) return text;
            if (!c.garbageTail) return paddedTo(std::move(text), bytes);
            text += "not json";
            // Fills up with x to the exact byte count. The fixture plus the eight characters of
            // the tail must be shorter than that count, or the resize would cut the text.
            text.resize(bytes, 'x');
            return text;
        };
        const auto record = storedShot(pad(filmtest::middleShotText(), c.filmBytes),
                                       pad(filmtest::renderText(), c.renderBytes));
        // One byte too many or too few would put a row on the other side of its limit, so the
        // padding is checked before the result is judged.
        if (c.filmBytes) {
            EXPECT_EQ(record.film.size(), c.filmBytes) << c.name;
        }
        if (c.renderBytes) {
            EXPECT_EQ(record.render.size(), c.renderBytes) << c.name;
        }
        if (!c.refused) {
            EXPECT_NO_THROW((void)Shot::decode(record)) << c.name;
            continue;
        }
        // Decoding unparsable text ends in the JSON error, not in this one. Getting the size
        // refusal for a text with a garbage tail therefore shows that the size was looked at
        // before the parsing.
        try {
            (void)Shot::decode(record);
            ADD_FAILURE() << c.name << " was decoded";
        } catch (const PellamFilmError& e) {
            EXPECT_EQ(e, PellamFilmError("production", "Stored public declarations are too large.")) << c.name;
        }
    }
}

// What reading the declarations on their own says, for comparison with what decoding a shot says.
std::optional<PellamFilmError> readersRefusal(const std::string& film, const std::string& render) {
    // The film is read first, so where both texts are bad the film's refusal is the one returned.
    // A JSON error is not caught here, so callers must pass text that parses; nothing is returned
    // when both readers accept.
    try {
        (void)PellamFilm::decode(JSONValue::decode(film));
        const JSONValue value = JSONValue::decode(render);
        (void)PellamFilm::Render::decode(&value, "production.render");
    } catch (const PellamFilmError& e) {
        return e;
    }
    return std::nullopt;
}

// Each row gives a pair of texts that parse as JSON but that decoding must refuse, with the
// refusal either written out or left to be worked out by the readers.
struct RefusalCase {
    std::string name;
    std::string film;
    std::string render;
    std::optional<PellamFilmError> expected;  // none: the readers' own refusal
};

TEST(AIFilmGraphShot, RefusalsOfTheReadersAndTheContextRule) {
    const std::string film = filmtest::middleShotText();
    const std::string render = filmtest::renderText();
    // The unknown key goes in after the first brace of the film, which opens the outermost object,
    // so the key lands at the top level. The two context rows leave both declarations readable on
    // their own, since only the comparison between them is to fail.
    const std::vector<RefusalCase> cases = {
        {"film and render contexts differ", film, replaced(render, "\"interior\"", "\"exterior\""),
         PellamFilmError("production.render.context", "Current render and film contexts must match.")},
        {"render differs in its light only", film, replaced(render, "\"practical\"", "\"daylight\""),
         PellamFilmError("production.render.context", "Current render and film contexts must match.")},
        {"film that is no object", "[]", render, std::nullopt},
        {"film with an unknown key", replaced(film, "{", "{\"title\":\"x\","), render, std::nullopt},
        {"render that is no object", film, "[]", std::nullopt},
        {"render without a prompt", film, replaced(render, "\"prompt\":\"A pilot turns a valve.\",", ""),
         std::nullopt},
    };
    for (const auto& c : cases) {
        // A refusal worked out by running the readers separately keeps these rows valid when a
        // reader's wording changes; what is tested is that decoding a shot passes it on unaltered.
        const auto expected = c.expected ? c.expected : readersRefusal(c.film, c.render);
        // A row the readers accept has nothing to compare with, and the value is dereferenced
        // below, so the test stops here.
        ASSERT_TRUE(expected) << c.name << ": the readers accept it";
        if (!c.expected) {
            EXPECT_FALSE(expected->field.empty()) << c.name;
        }
        // The whole error is compared, field and message, so decoding may neither reword a
        // reader's refusal nor move it to another path.
        try {
            (void)Shot::decode(storedShot(c.film, c.render));
            ADD_FAILURE() << c.name << " was decoded";
        } catch (const PellamFilmError& e) {
            EXPECT_EQ(e, *expected) << c.name << ": " << e.description();
        }
    }
    // The render's refusals name the plan path of the render.
    const auto renderRefusal = readersRefusal(film, "[]");
    // Here `[]` parses but is no render object. Searching backwards from position 0 makes the next
    // check a test of the prefix, so both the bare path and a member below it, such as
    // `production.render.kind`, would pass.
    ASSERT_TRUE(renderRefusal);
    EXPECT_EQ(renderRefusal->field.rfind("production.render", 0), 0u) << renderRefusal->field;
}

TEST(AIFilmGraphShot, TextThatIsNoJSONFailsWithTheJSONError) {
    // Either text can be the broken one: a film cut after its brace, a render cut after a key, and
    // an empty film. These fail in the parser, before a reader could name a field. The film's
    // length in the message tells the rows apart.
    for (const auto& [film, render] : std::vector<std::pair<std::string, std::string>>{
             {"{", filmtest::renderText()}, {filmtest::middleShotText(), "{\"kind\":"}, {"", filmtest::renderText()}})
        EXPECT_THROW((void)Shot::decode(storedShot(film, render)), mcpkit::JSONError) << film.size();
}

// The last two members are the expected answers for the first and the last frame, asked separately
// because a render may take one without the other.
struct FrameInputCase {
    std::string name;
    PellamFilm::Render::Kind kind;
    JSONValue inputs;
    bool first;
    bool last;
};

TEST(AIFilmGraphShot, TakesFrameInput) {
    using Kind = PellamFilm::Render::Kind;
    const JSONValue url("https://files.pellam.app/originals/acct/frame.png");
    // A frame counts when the kind is image to video and its key holds a string. A number, a null
    // or a list that merely contains the URL does not count, and the other two kinds take no frame
    // even with both keys filled.
    const std::vector<FrameInputCase> cases = {
        {"image to video with a first frame", Kind::imageToVideo, JSONValue::object({{"image_url", url}}), true, false},
        {"image to video with a last frame", Kind::imageToVideo, JSONValue::object({{"last_frame_url", url}}), false,
         true},
        {"image to video with both", Kind::imageToVideo,
         JSONValue::object({{"image_url", url}, {"last_frame_url", url}}), true, true},
        {"a number under image_url", Kind::imageToVideo, JSONValue::object({{"image_url", 3}}), false, false},
        {"null under last_frame_url", Kind::imageToVideo, JSONValue::object({{"last_frame_url", nullptr}}), false,
         false},
        {"an array under image_url", Kind::imageToVideo, JSONValue::object({{"image_url", JSONValue::array({url})}}),
         false, false},
        {"no inputs", Kind::imageToVideo, JSONValue(JSONValue::Object{}), false, false},
        {"text to video with frame inputs", Kind::textToVideo,
         JSONValue::object({{"image_url", url}, {"last_frame_url", url}}), false, false},
        {"an image with frame inputs", Kind::image, JSONValue::object({{"image_url", url}, {"last_frame_url", url}}),
         false, false},
    };
    for (const auto& c : cases) {
        // The shot is not decoded but default-made, with only kind and inputs set, so the answers
        // can depend on nothing else that a row sets. It also allows inputs of a wrong type that a
        // reader might refuse.
        Shot shot;
        shot.render.kind = c.kind;
        shot.render.inputs = c.inputs;
        EXPECT_EQ(shot.takesFrameInput(FilmProductionState::Role::first), c.first) << c.name;
        EXPECT_EQ(shot.takesFrameInput(FilmProductionState::Role::last), c.last) << c.name;
    }
    // The stored fixture's render names a first frame only.
    const Shot decoded = Shot::decode(storedShot(filmtest::middleShotText(), filmtest::renderText()));
    // Ties the hand-made shots above to one that went through decoding.
    EXPECT_TRUE(decoded.takesFrameInput(FilmProductionState::Role::first));
    EXPECT_FALSE(decoded.takesFrameInput(FilmProductionState::Role::last));
}

}  // namespace
