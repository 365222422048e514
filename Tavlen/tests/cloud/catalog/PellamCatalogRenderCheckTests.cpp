// The public catalogue check of a paid film render: one row per render, the path it is checked
// at and the refusal, if any.
#include "Tavlen/cloud/catalog/PellamCatalog.h"
#include "CatalogTestSupport.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

using catalogtest::catalog;
using catalogtest::json;

// Builds a render with a fixed prompt. `params` is JSON text, which keeps the rows of the table
// short.
PellamFilm::Render render(PellamFilm::Render::Kind kind, std::string model, std::string params) {
    PellamFilm::Render r;
    r.kind = kind;
    r.model = std::move(model);
    r.prompt = "p";
    r.params = json(params);
    return r;
}

TEST(PellamCatalogPublicRender, OffersOnlyListedModelsAndTheirParameters) {
    // "kling" is listed under two kinds with different parameters, so a check that looked models
    // up by id alone would accept or refuse the wrong names. "cutout" has the right kind but
    // carries an operation.
    const PellamCatalog offered = catalog(R"({"models":[
        {"id":"veo-fast","kind":"text_to_video","params":{"resolution":["720p"],"duration_values":[4,8]}},
        {"id":"kling","kind":"image_to_video","params":{"smart_duration":true,"seed":{}}},
        {"id":"kling","kind":"text_to_video","params":{"resolution":["1080p"]}},
        {"id":"nano2","kind":"image","params":{"aspect_ratio":["1:1"]}},
        {"id":"cutout","kind":"image","params":{},"operation":"remove_background"},
        {"id":"seedream5-flash","kind":"image","params":{}}]})");
    using K = PellamFilm::Render::Kind;
    const std::string model = "Use a currently offered public model for this render kind.";
    struct Case {
        const char* name;
        PellamFilm::Render render;
        // The path handed to the check. A refused model is reported at this path, refused
        // parameters at the path with ".params" added.
        std::string field;
        std::optional<std::string> expectedField;  // none: passes
        std::string message;
    };
    // `duration` is allowed when the model lists either `duration_values` or `smart_duration`:
    // "veo-fast" has the first, "kling" for image_to_video the second, and "kling" for
    // text_to_video neither, hence its refusal. Those two list names describe the model and are
    // not parameters themselves. The reference counts pass even for "seedream5-flash", whose
    // parameters are empty. Unknown names are reported together in alphabetical order, so "zeta"
    // before "alpha" in the input comes out as "alpha, zeta".
    const std::vector<Case> cases = {
        {"a listed model with its parameters", render(K::textToVideo, "veo-fast", R"({"resolution":"720p"})"),
         "production.render", std::nullopt, ""},
        {"a model listed only under another kind", render(K::imageToVideo, "veo-fast", "{}"), "production.render",
         "production.render", model},
        {"an unlisted model", render(K::image, "dalle", "{}"), "film.previous.render", "film.previous.render", model},
        {"a background remover", render(K::image, "cutout", "{}"), "production.render", "production.render", model},
        {"duration from duration_values", render(K::textToVideo, "veo-fast", R"({"duration":8})"), "r", std::nullopt, ""},
        {"duration from smart_duration", render(K::imageToVideo, "kling", R"({"duration":5,"seed":1})"), "r",
         std::nullopt, ""},
        {"duration from nothing", render(K::textToVideo, "kling", R"({"duration":5})"), "r", "r.params",
         "Parameters absent from the public catalog: duration."},
        {"the duration lists themselves", render(K::textToVideo, "veo-fast", R"({"smart_duration":1,"duration_values":[4]})"),
         "r", "r.params", "Parameters absent from the public catalog: duration_values, smart_duration."},
        {"the reference counts pass everywhere",
         render(K::image, "seedream5-flash",
                R"({"reference_image_count":1,"reference_video_count":0,"reference_video_seconds":0})"),
         "r", std::nullopt, ""},
        {"two unknown names, sorted", render(K::image, "nano2", R"({"zeta":1,"aspect_ratio":"1:1","alpha":2})"),
         "film.next.render", "film.next.render.params", "Parameters absent from the public catalog: alpha, zeta."},
    };
    for (const auto& c : cases) {
        try {
            // Returns quietly when the render passes and throws when it is refused, so reaching
            // the next line is right only for rows without an expected field.
            offered.checkPublicRender(c.render, c.field);
            EXPECT_FALSE(c.expectedField) << c.name << " passed";
        } catch (const PellamFilmError& error) {
            // Must stop the test here when no refusal was expected, as the next line reads the
            // optional's content.
            ASSERT_TRUE(c.expectedField) << c.name << " refused: " << error.description();
            EXPECT_EQ(error.field, *c.expectedField) << c.name;
            EXPECT_EQ(error.message(), c.message) << c.name;
        }
    }
}

}  // namespace
}  // namespace tavlen
