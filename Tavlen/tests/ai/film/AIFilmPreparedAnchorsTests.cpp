// Prepared anchor references: each anchor in use must name exactly the one reference image the
// cloud workflow prepared for its role, judged by the PNG's file identity.
#include "Tavlen/ai/film/AIFilmPreparedAnchors.h"

#include "Tavlen/media/frames/SourceFrameEvidence.h"
#include "model/tests/project/ProjectTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
namespace SFR = SourceFrameReader;
using mcpkit::JSONValue;
using Anchor = FilmProductionState::SourceAnchor;

// Each test gets two real files on disk. The evidence inside an anchor and the prepared source
// list both take the PNG's identity from the same file, so they agree unless a test alters one
// side.
class PreparedAnchors : public ::testing::Test {
protected:
    // The files must exist before any helper runs, since the identities are read from disk. The
    // PNG holds 9 bytes, which makes the "10" in the size case a mismatch.
    void SetUp() override {
        source_ = testing::writeFile(tmp_ / "movie.mov", "movie bytes");
        png_ = testing::writeFile(tmp_ / "frame.png", "png bytes");
    }
    // Reads the file anew on each call, so two calls agree as long as the file is untouched. The
    // result is dereferenced unchecked, so the file has to exist.
    JSONValue identity(const fs::path& file) { return *SFR::fileIdentityJSON(file); }
    // A time is value divided by scale: 600 over 600 is 1 second and 0 over 1 is zero.
    static JSONValue time(std::int64_t value, std::int32_t scale) {
        SampleTime t;
        t.value = value;
        t.timescale = scale;
        t.valid = true;
        return SFR::timeJSON(t);
    }
    // Valid evidence of a frame read at 1 s from the window [0.5, 1.5).
    JSONValue evidence() {
        // The members have to agree with each other: start 0.5 plus duration 1.0 gives end 1.5,
        // the requested and actual times are both 600/600, hence a drift of 0, and 1 second lies
        // inside the window, hence both flags are true. Change one and the related ones must
        // follow.
        return JSONValue::object({
            {"version", 1.0},
            {"scope", "upright_source"},
            {"source_clip_uuid", "8E1B6B2C-4B7A-4D55-9C53-0D1E2F3A4B5C"},
            {"source_file", source_.string()},
            {"source_file_identity", identity(source_)},
            {"source_file_unchanged", true},
            {"used_source_window",
             JSONValue::object({{"start", 0.5}, {"duration", 1.0}, {"end", 1.5}, {"bounds", "half_open"}})},
            {"requested_source_time", time(600, 600)},
            {"actual_source_time", time(600, 600)},
            {"drift_source_seconds", 0.0},
            {"used_tolerance_fallback", false},
            {"used_tolerance", time(0, 1)},
            {"requested_in_used_window", true},
            {"actual_in_used_window", true},
            {"image", JSONValue::object({{"file", png_.string()}, {"file_identity", identity(png_)}})},
        });
    }
    Anchor anchor(FilmProductionState::Role role) {
        Anchor a;
        a.role = role;
        // The edge goes with the role: a first frame comes from the last used edge of its source,
        // and the other role from the first used edge.
        a.sourceEdge = role == FilmProductionState::Role::first ? FilmProductionState::SourceEdge::lastUsed
                                                                  : FilmProductionState::SourceEdge::firstUsed;
        a.fromShotID = "s1";
        // Both roles point at the same PNG, so the differing URLs are what show which anchor a
        // result entry came from.
        a.assetURL = role == FilmProductionState::Role::first ? "https://files.pellam.app/originals/acct/first.png"
                                                              : "https://files.pellam.app/originals/acct/last.png";
        // The evidence is stored as encoded text, which is why the damage cases further down can
        // replace it with arbitrary bytes.
        a.sourceFrame = evidence().encodedData();
        a.fingerprint = std::string(64, 'a');
        return a;
    }
    JSONValue source(const std::string& role, const std::string& type, std::optional<JSONValue> file) {
        JSONValue::Object members{{"role", role}, {"type", type}};
        // Without a file the key is left out entirely instead of being written as null.
        if (file) members["file"] = *file;
        return JSONValue(std::move(members));
    }
    // Starts from the PNG's true identity and replaces one member, so a refusal can be traced to
    // that member alone.
    JSONValue withIdentityMember(const std::string& key, JSONValue value) {
        JSONValue::Object members = *identity(png_).objectValue();
        members[key] = std::move(value);
        return JSONValue(std::move(members));
    }
    // "" when accepted, else the refusal's "field: message".
    static std::string refusal(const std::function<void()>& work) {
        try {
            work();
            return "";
        } catch (const PellamFilmError& error) {
            // Other exception types are not caught here and fail the test by themselves.
            return error.description();
        }
    }

    testing::TempFolder tmp_;
    fs::path source_, png_;
};

TEST_F(PreparedAnchors, EachAnchorNamesItsOneMatchingPreparedImage) {
    const auto first = anchor(FilmProductionState::Role::first);
    const auto last = anchor(FilmProductionState::Role::last);
    // The first two entries are the matches. The entry with role "first" has the right type and
    // file but is not first_frame, so it must not count as a second match. The numeric role and
    // the bare string must be passed over without an error.
    const JSONValue sources = JSONValue::array({source("last_frame", "image", identity(png_)),
                                                source("first_frame", "image", identity(png_)),
                                                source("first", "image", identity(png_)),
                                                JSONValue::object({{"role", 7.0}, {"type", "image"}}),
                                                JSONValue("not an object")});
    // One entry for each anchor, in the order last, first. It joins the role and file of the
    // source with the anchor's asset URL; the type is not carried over.
    const JSONValue expected = JSONValue::array({
        JSONValue::object({{"role", "last_frame"}, {"file", identity(png_)}, {"asset_url", last.assetURL}}),
        JSONValue::object({{"role", "first_frame"}, {"file", identity(png_)}, {"asset_url", first.assetURL}}),
    });
    EXPECT_EQ(AIFilmProductionEvidence::preparedAnchorReferences({last, first}, sources), expected);
    EXPECT_EQ(AIFilmProductionEvidence::preparedAnchorReferences({}, JSONValue::array({})), JSONValue::array({}));
    // With no anchors in use nothing has to match, so the odd entries in the list do no harm and
    // the result is an empty list.
    EXPECT_EQ(AIFilmProductionEvidence::preparedAnchorReferences({}, sources), JSONValue::array({}));
}

TEST_F(PreparedAnchors, AnythingButExactlyOneMatchingImageIsRefused) {
    // Expected even with no anchors, as the first two cases show: whether the sources form a list
    // is judged regardless of the anchors.
    const std::string notList = "production.anchors: Actual prepared reference sources are required.";
    // The role named in the message is that of the failing anchor, not of the source that came
    // closest.
    const std::string firstWrong =
        "production.anchors: The native anchor PNG must be the exact current first_frame reference file prepared "
        "for this generation.";
    const std::string lastWrong =
        "production.anchors: The native anchor PNG must be the exact current last_frame reference file prepared "
        "for this generation.";
    const auto first = anchor(FilmProductionState::Role::first);
    const auto last = anchor(FilmProductionState::Role::last);
    // Accepted when it stands alone, so the cases that add to it fail because of the addition.
    const JSONValue good = source("first_frame", "image", identity(png_));
    struct Case {
        std::string name;
        std::vector<Anchor> anchors;
        JSONValue sources;
        std::string expected;
    };
    // A role must have exactly one source. A matching source beside a wrong one is refused, and so
    // is the same matching source listed twice. The identity rows change one member each, so path,
    // device, inode, size and modification time all have to agree. In the last row the first
    // anchor matches, yet the call as a whole fails for the second.
    const std::vector<Case> cases = {
        {"sources an object", {}, JSONValue::object({}), notList},
        {"sources null", {}, JSONValue(), notList},
        {"sources a string", {first}, JSONValue("[]"), notList},
        {"no source for the role", {first}, JSONValue::array({source("last_frame", "image", identity(png_))}),
         firstWrong},
        {"no source at all", {last}, JSONValue::array({}), lastWrong},
        {"two sources for the role, one matching", {first},
         JSONValue::array({good, source("first_frame", "image", identity(source_))}), firstWrong},
        {"the same source twice", {first}, JSONValue::array({good, good}), firstWrong},
        {"a video", {first}, JSONValue::array({source("first_frame", "video", identity(png_))}), firstWrong},
        {"no file", {first}, JSONValue::array({source("first_frame", "image", std::nullopt)}), firstWrong},
        {"another file", {first}, JSONValue::array({source("first_frame", "image", identity(source_))}), firstWrong},
        {"another path", {first},
         JSONValue::array({source("first_frame", "image", withIdentityMember("path", (tmp_ / "other.png").string()))}),
         firstWrong},
        {"another device", {first},
         JSONValue::array({source("first_frame", "image", withIdentityMember("device", "999999"))}), firstWrong},
        {"another inode", {first},
         JSONValue::array({source("first_frame", "image", withIdentityMember("inode", "1"))}), firstWrong},
        {"another size", {first},
         JSONValue::array({source("first_frame", "image", withIdentityMember("bytes", "10"))}), firstWrong},
        {"another modification time", {first},
         JSONValue::array({source("first_frame", "image", withIdentityMember("modified", 12.5))}), firstWrong},
        {"the type not a string", {first},
         JSONValue::array({JSONValue::object({{"role", "first_frame"}, {"type", JSONValue::array({"image"})},
                                              {"file", identity(png_)}})}),
         firstWrong},
        {"the second anchor fails", {first, last}, JSONValue::array({good}), lastWrong},
    };
    for (const Case& c : cases) {
        // Adds the case name to a failure message, since the expected text is the same in many
        // rows.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(refusal([&] { AIFilmProductionEvidence::preparedAnchorReferences(c.anchors, c.sources); }),
                  c.expected);
    }
}

// The anchor's own evidence is read before any source is matched: damaged text fails as such, and
// evidence that no longer passes the evidence rules fails with their field and words.
TEST_F(PreparedAnchors, DamagedEvidenceFailsWithItsOwnErrorNotTheAnchorMessage) {
    // This source would match the undamaged anchor, so a refusal below can come from the evidence
    // alone.
    const JSONValue sources = JSONValue::array({source("first_frame", "image", identity(png_))});
    auto withFrame = [&](std::string bytes) {
        Anchor a = anchor(FilmProductionState::Role::first);
        a.sourceFrame = std::move(bytes);
        return a;
    };
    // A copy of valid evidence with just the version changed, so the text is still readable JSON
    // and the failure comes from the evidence rules.
    JSONValue::Object unversioned = *evidence().objectValue();
    unversioned["version"] = 2.0;
    JSONValue::Object relative = *evidence().objectValue();
    // The identity stays correct and the path alone becomes relative, so the error has to name
    // source_frame.image.file.
    relative["image"] = JSONValue::object({{"file", "frame.png"}, {"file_identity", identity(png_)}});
    struct Case {
        std::string name;
        std::string bytes;
        // Compared in full with the error's field, while the message below is compared by its
        // beginning.
        std::string fieldStart;
        std::string messageStart;
    };
    // The rows move from text that cannot be parsed, through text over the limit (40000 against
    // 32768) and JSON of the wrong shape, to complete objects that break one rule.
    const std::vector<Case> cases = {
        {"not JSON", "{\"version\":", "source_frame", "The saved source-frame evidence is not readable JSON ("},
        {"empty", "", "source_frame", "The saved source-frame evidence is not readable JSON ("},
        {"too long", std::string(40000, ' '), "source_frame", "The saved source-frame evidence is longer than 32768"},
        {"a list", "[]", "source_frame", "A complete object is required."},
        {"another version", JSONValue(unversioned).encodedData(), "source_frame", "Use complete upright_source"},
        {"a relative image path", JSONValue(relative).encodedData(), "source_frame.image.file", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            AIFilmProductionEvidence::preparedAnchorReferences({withFrame(c.bytes)}, sources);
            ADD_FAILURE() << "accepted";
        } catch (const PellamFilmError& error) {
            EXPECT_EQ(error.field, c.fieldStart);
            // Searching backwards from position 0 can match at index 0 alone, so this tests that
            // the message starts with the expected words.
            EXPECT_EQ(error.message().rfind(c.messageStart, 0), 0u) << error.message();
            // These words occur in the mismatch message of the previous test. Their absence shows
            // that the failure was not reported as a source that did not match.
            EXPECT_EQ(error.message().find("reference file prepared"), std::string::npos);
        }
    }
    // A corrupt anchor fails even where no source has its role.
    EXPECT_THROW(AIFilmProductionEvidence::preparedAnchorReferences({withFrame("nope")}, JSONValue::array({})),
                 PellamFilmError);
}

}  // namespace
}  // namespace tavlen
