// The public film taken out of an official job request, the reference sources of real files, and
// the request identity: equal for equal inputs, different after each change it binds, and blind
// to what differs between a quote and its submission.
#include "Tavlen/ai/cloud/film/PellamOfficialPublicFilm.h"
#include "Tavlen/ai/cloud/film/PellamOfficialRequestIdentity.h"
#include "Tavlen/ai/cloud/film/PellamOfficialSources.h"

#include "Tavlen/ai/router/AIToolResult.h"
#include "Tavlen/cloud/generation/PellamReferencePlan.h"
#include "Tavlen/cloud/jobs/PellamFileIdentity.h"
#include "Tavlen/cloud/jobs/PellamJobRequest.h"
#include "Tavlen/tests/cloud/film/FilmFixtures.h"
#include "Tavlen/tests/media/MediaFixtures.h"
#include "model/tests/project/ProjectTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {
namespace {

namespace fs = std::filesystem;
namespace Tool = PellamOfficialGenerateTool;
using mcpkit::JSONValue;

// Builds the request that the tests below vary one field at a time. The same link stands in both
// inputs and references, and the film comes from the shared fixture. The literal values expected
// further down, such as the prompt and the duration of 5, are these, so a change here must be made
// there too.
PellamJobRequest officialRequest() {
    PellamJobRequest request;
    request.kind = "image_to_video";
    request.model = "pellam-film-1";
    request.prompt = "The valve turns.";
    request.inputs = {{"image_url", "https://files.pellam.app/originals/acct/first.png"}};
    request.references = {JSONValue::object({{"role", "first_frame"}, {"url", "https://files.pellam.app/originals/acct/first.png"}})};
    request.params = {{"mode", "frames"}, {"duration", 5}};
    request.film = filmtest::middleShot();
    request.idempotencyKey = "3f1c0a52-8c53-4b8e-9a7e-0d0cf4d4a111";
    return request;
}

// Turns a refusal into text that a table row can compare. An empty string means that the body ran
// through. An exception other than AIToolError is not caught here and fails the test that called
// it.
std::string refusalOf(const std::function<void()>& body) {
    try {
        body();
        return "";
    } catch (const AIToolError& error) {
        return error.what();
    }
}

TEST(PellamOfficialPublicFilm, TheRenderIsTheRequestsOwnWithTheFilmsContext) {
    const PellamJobRequest request = officialRequest();
    const Tool::PublicFilm film = Tool::publicFilm(request);
    EXPECT_EQ(film.film, *request.film);
    EXPECT_EQ(film.render.kind, PellamFilm::Render::Kind::imageToVideo);
    EXPECT_EQ(film.render.model, "pellam-film-1");
    EXPECT_EQ(film.render.prompt, "The valve turns.");
    EXPECT_EQ(film.render.params, JSONValue::object({{"mode", "frames"}, {"duration", 5}}));
    // The link arrives as plain inputs, and the request's separate list of references is folded in
    // beside it under the key "references".
    EXPECT_EQ(film.render.inputs,
              JSONValue::object({{"image_url", "https://files.pellam.app/originals/acct/first.png"},
                                 {"references", JSONValue::array({request.references[0]})}}));
    EXPECT_EQ(film.render.context, request.film->context);

    // The film and the kind stay in the copy, since publicFilm refuses a request without them.
    // Only the optional parts are taken away, so image_to_video passes here even with no image
    // among its inputs.
    PellamJobRequest bare = request;
    bare.prompt.reset();
    bare.inputs.clear();
    bare.references.clear();
    const Tool::PublicFilm plain = Tool::publicFilm(bare);
    EXPECT_EQ(plain.render.prompt, "") << "no prompt is the empty text";
    EXPECT_EQ(plain.render.inputs, JSONValue(JSONValue::Object{})) << "no \"references\" without references";
}

TEST(PellamOfficialPublicFilm, OnlyAFilmOfARenderKindPasses) {
    const std::string refused = "An official quote requires its public film and supported render kind.";
    struct Case {
        std::string kind;
        bool withFilm;
        std::string expected;
    };
    // The kind must match exactly: "Image" fails on its capital and "image " on its trailing
    // space. The last row has an accepted kind but no film and gets the same words, so the message
    // does not tell which of the two was lacking.
    const std::vector<Case> cases = {
        {"image", true, ""},
        {"text_to_video", true, ""},
        {"image_to_video", true, ""},
        {"music", true, refused},
        {"sound_effect", true, refused},
        {"Image", true, refused},
        {"image ", true, refused},
        {"", true, refused},
        {"image_to_video", false, refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind + (c.withFilm ? " with film" : " without film"));
        PellamJobRequest request = officialRequest();
        request.kind = c.kind;
        if (!c.withFilm) request.film.reset();
        // Only the kind and the film differ between rows. The inputs stay those of an image shot
        // even for text_to_video, so the row passes without its inputs fitting its kind.
        EXPECT_EQ(refusalOf([&] { Tool::publicFilm(request); }), c.expected);
    }
}

// Works on real files because the sources depend on what the file system reports. GoogleTest
// builds a new fixture for each test, so every test has a temporary folder of its own.
class OfficialSources : public ::testing::Test {
protected:
    // copy_file throws when the target already exists, so a name can be used only once within a
    // test.
    fs::path image(const std::string& name) {
        const fs::path file = tmp / name;
        fs::copy_file(mediatest::fixtures().still, file);
        return file;
    }
    // Reads the size from disk and throws if the file is missing, so a reference must be made
    // while its file still exists.
    static PellamReference reference(const fs::path& file, const std::string& role) {
        PellamReference r;
        r.type = "image";
        r.file = file;
        r.role = role;
        r.bytes = static_cast<double>(fs::file_size(file));
        return r;
    }
    testing::TempFolder tmp;
};

TEST_F(OfficialSources, EachReferenceIsItsRoleTypeAndPresentFileIdentityInOrder) {
    EXPECT_EQ(Tool::sourcesJSON({}), JSONValue::array({})) << "a shot without references";
    const fs::path first = image("first.png");
    const fs::path last = image("last.png");
    const JSONValue sources = Tool::sourcesJSON({reference(first, "first_frame"), reference(last, "last_frame")});
    EXPECT_EQ(sources, JSONValue::array({
                           JSONValue::object({{"role", "first_frame"}, {"type", "image"}, {"file", fileIdentityJSON(first)}}),
                           JSONValue::object({{"role", "last_frame"}, {"type", "image"}, {"file", fileIdentityJSON(last)}}),
                       }));
    // The recorded path is the resolved one. Comparing with the plain path would fail wherever the
    // temporary folder is reached through a symbolic link.
    EXPECT_EQ(*sources.arrayValue()->at(0)["file"]->stringMember("path"), fs::weakly_canonical(first).string());
}

// One change per row to the files or the references after the sources were first taken.
TEST_F(OfficialSources, AnotherFileRoleOrderOrTheSameFileChangedGivesOtherSources) {
    // The change gets the two files, may alter them on disk, and returns the references from which
    // the sources are taken a second time.
    struct Case {
        std::string name;
        std::function<std::vector<PellamReference>(const fs::path& a, const fs::path& b)> change;
        bool same;
    };
    const std::vector<Case> cases = {
        {"nothing", [](const fs::path& a, const fs::path& b) {
             return std::vector{reference(a, "first_frame"), reference(b, "last_frame")};
         }, true},
        {"the order swapped", [](const fs::path& a, const fs::path& b) {
             // Each file keeps its role, so the position in the list is all that differs.
             return std::vector{reference(b, "last_frame"), reference(a, "first_frame")};
         }, false},
        {"the roles swapped", [](const fs::path& a, const fs::path& b) {
             // Here the files keep their positions and only the roles move.
             return std::vector{reference(a, "last_frame"), reference(b, "first_frame")};
         }, false},
        {"one file left out", [](const fs::path& a, const fs::path&) {
             return std::vector{reference(a, "first_frame")};
         }, false},
        {"a file touched", [](const fs::path& a, const fs::path& b) {
             // Content and size stay as they were, so the modification time alone has to make the
             // difference. Three whole seconds show even where a file system stores coarse times.
             fs::last_write_time(a, fs::last_write_time(a) + std::chrono::seconds(3));
             return std::vector{reference(a, "first_frame"), reference(b, "last_frame")};
         }, false},
        {"a file replaced by an equal copy", [](const fs::path& a, const fs::path& b) {
             // The path, bytes, size and modification time all end up equal, so the difference has
             // to come from what the file system keeps about the file itself, such as its inode
             // number. The time must be copied before the rename, because afterwards the old file
             // and its time are gone.
             const fs::path copy = a.string() + ".new";
             fs::copy_file(a, copy);
             fs::last_write_time(copy, fs::last_write_time(a));
             fs::rename(copy, a);
             return std::vector{reference(a, "first_frame"), reference(b, "last_frame")};
         }, false},
        {"a file grown", [](const fs::path& a, const fs::path& b) {
             // The temporary stream closes at the end of this statement, so the extra byte is on
             // disk before the new reference reads the size.
             std::ofstream(a, std::ios::app) << "x";
             return std::vector{reference(a, "first_frame"), reference(b, "last_frame")};
         }, false},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter gives each row new names, a1.png and b1.png for the first, because all rows
        // share one folder and image() cannot overwrite.
        const fs::path a = image("a" + std::to_string(++made) + ".png");
        const fs::path b = image("b" + std::to_string(made) + ".png");
        // This must be taken before the change runs, since several rows alter the same files in
        // place.
        const JSONValue before = Tool::sourcesJSON({reference(a, "first_frame"), reference(b, "last_frame")});
        const JSONValue after = Tool::sourcesJSON(c.change(a, b));
        EXPECT_EQ(after == before, c.same) << before.encodedString() << "\n" << after.encodedString();
    }
}

TEST_F(OfficialSources, AFileWhoseIdentityCannotBeReadEndsThem) {
    const fs::path present = image("present.png");
    const fs::path gone = image("gone.png");
    // Both references are made before the removal, because reference() itself would throw on the
    // missing file. The readable first file does not lead to a shortened list: the whole call
    // throws.
    const auto references = std::vector{reference(present, "first_frame"), reference(gone, "last_frame")};
    fs::remove(gone);
    EXPECT_THROW(Tool::sourcesJSON(references), fs::filesystem_error);
}

// A complete set of inputs by default, so a test names only what it changes. The paths and digests
// are made up and no file is created for them.
struct IdentityInputs {
    PellamJobRequest request = officialRequest();
    JSONValue sources = JSONValue::array({JSONValue::object({{"role", "first_frame"}, {"type", "image"},
                                                             {"file", JSONValue::object({{"path", "/m/first.png"}})}})});
    JSONValue authority = JSONValue::object({{"production_revision", 1}, {"shot_id", "shot-2"}, {"shot_revision", 1},
                                             {"identity", std::string(64, 'a')}});
    fs::path folder = "/home/u/Movies/Generated";
    std::string stem = "valve-turns";
    std::string arguments = std::string(64, 'b');

    // The stem and the arguments digest are both strings, so swapping them would still compile;
    // the order here has to follow requestIdentity.
    JSONValue identity() const {
        return Tool::requestIdentity(request, sources, authority, folder, stem, arguments);
    }
};

TEST(PellamOfficialRequestIdentity, SixMembersBindTheQuotedRequestAndWhatItWasProvenAgainst) {
    const IdentityInputs in;
    const JSONValue identity = in.identity();
    ASSERT_TRUE(identity.objectValue());
    // The exact count makes a seventh member fail here, even though the checks below would not
    // notice it.
    EXPECT_EQ(identity.objectValue()->size(), 6u);
    EXPECT_EQ(*identity["request"], in.request.jsonValue());
    EXPECT_EQ(*(*identity["request"])["inputs"], in.request.inputsValue()) << "the inputs with the references";
    EXPECT_EQ(*identity["sources"], in.sources);
    EXPECT_EQ(*identity["authority"], in.authority);
    EXPECT_EQ(*identity["folder"], JSONValue("/home/u/Movies/Generated"));
    EXPECT_EQ(*identity["stem"], JSONValue("valve-turns"));
    EXPECT_EQ(*identity["arguments"], JSONValue(in.arguments));
    // Encoding and decoding must lose nothing, or an identity read back from text would no longer
    // equal a freshly computed one.
    EXPECT_EQ(JSONValue::decode(identity.encodedData()), identity) << "it survives its own JSON text";
}

// One change per row: the identity is the same only for what a quote and its submission may
// differ in.
TEST(PellamOfficialRequestIdentity, EachBoundChangeGivesAnotherIdentityAndTheSubmissionsOwnFieldsNone) {
    struct Case {
        std::string name;
        std::function<void(IdentityInputs&)> change;
        bool same;
    };
    // The first five rows keep the identity, and the others must change it. The shot revision row
    // works only while the fixture film's revision is not already 2. A missing prompt counts as a
    // change from the given text.
    const std::vector<Case> cases = {
        {"nothing", [](IdentityInputs&) {}, true},
        {"the request's own idempotency key", [](IdentityInputs& in) { in.request.idempotencyKey = "another"; }, true},
        {"a recipe pin", [](IdentityInputs& in) { in.request.recipePin = "pin-1"; }, true},
        {"a seam review", [](IdentityInputs& in) { in.request.seamReview = PellamSeamReview{}; }, true},
        {"a credit ceiling", [](IdentityInputs& in) { in.request.maxCredits = 40; }, true},
        {"the kind", [](IdentityInputs& in) { in.request.kind = "text_to_video"; }, false},
        {"the model", [](IdentityInputs& in) { in.request.model = "pellam-film-2"; }, false},
        {"the prompt", [](IdentityInputs& in) { in.request.prompt = "The valve sticks."; }, false},
        {"no prompt", [](IdentityInputs& in) { in.request.prompt.reset(); }, false},
        {"a parameter", [](IdentityInputs& in) { in.request.params["duration"] = 10; }, false},
        {"an input", [](IdentityInputs& in) { in.request.inputs["image_url"] = "https://files.pellam.app/originals/acct/other.png"; }, false},
        {"the references", [](IdentityInputs& in) { in.request.references.clear(); }, false},
        {"the film's shot revision", [](IdentityInputs& in) { in.request.film->shot.revision = 2; }, false},
        {"the reference sources", [](IdentityInputs& in) { in.sources = JSONValue::array({}); }, false},
        {"the authority", [](IdentityInputs& in) { in.authority = JSONValue::object({{"shot_revision", 2}}); }, false},
        {"the folder", [](IdentityInputs& in) { in.folder = "/home/u/Movies/Generated 2"; }, false},
        {"the stem", [](IdentityInputs& in) { in.stem = "valve-turns-2"; }, false},
        {"the arguments digest", [](IdentityInputs& in) { in.arguments = std::string(64, 'c'); }, false},
    };
    const JSONValue before = IdentityInputs{}.identity();
    EXPECT_EQ(IdentityInputs{}.identity(), before) << "equal inputs give an equal identity";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New inputs for each row keep changes from piling up; otherwise one earlier change would
        // make every later row differ.
        IdentityInputs in;
        c.change(in);
        EXPECT_EQ(in.identity() == before, c.same);
    }
}

}  // namespace
}  // namespace tavlen
