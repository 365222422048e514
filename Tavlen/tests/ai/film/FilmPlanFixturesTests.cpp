// The plan fixtures every film test builds on are themselves valid: each film record and render
// passes the strict readers, the evidence passes its check, and the plan survives its saved form.
#include "Tavlen/cloud/film/PellamFilm.h"
#include "Tavlen/media/frames/SourceFrameEvidence.h"
#include "Tavlen/tests/ai/film/FilmPlanFixtures.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

using namespace tavlen;

// Shot counts cover the ways a shot can be linked: 1 has no neighbour, 2 gives each shot one, and
// 3 is the least with a middle shot that has both. With 30 and 100 the story runs past its 24
// actions, so from index 24 on a shot has no action and its entry and exit states are equal.
TEST(AIFilmPlanFixtures, EveryShotOfAStoryReadsStrictlyAndLinksToItsNeighbours) {
    for (const std::size_t n : {1u, 2u, 3u, 30u, 100u}) {
        const auto s = filmplan::story(n);
        const auto plan = s.plan();
        ASSERT_EQ(plan.shots.size(), n);
        for (std::size_t i = 0; i < n; ++i) {
            SCOPED_TRACE("shot " + std::to_string(i) + " of " + std::to_string(n));
            const auto film = PellamFilm::decode(mcpkit::JSONValue::decode(plan.shots[i].film));
            const auto render =
                PellamFilm::Render::decode(&s.renders[i], "production.render");
            // Reading a render and writing it again must give the stored text exactly, so nothing
            // is lost or reordered on the way.
            EXPECT_EQ(PellamFilm::Render::decode(&s.renders[i], "r").jsonValue().encodedString(),
                      plan.shots[i].render);
            EXPECT_EQ(film.shot.id, filmplan::shotID(i));
            EXPECT_EQ(film.shot.index, static_cast<std::int64_t>(i));
            EXPECT_EQ(film.shot.total, static_cast<std::int64_t>(n));
            EXPECT_EQ(film.context, render.context);
            EXPECT_EQ(film.previous.has_value(), i > 0);
            EXPECT_EQ(film.next.has_value(), i + 1 < n);
            if (i > 0) {
                // Each cut is checked from both sides. For i = 2 the exit of shot-2, the entry of
                // shot-3 and the copies in their neighbour records all come from state(2), with
                // action_1 and action_2 completed.
                const auto before = PellamFilm::decode(mcpkit::JSONValue::decode(plan.shots[i - 1].film));
                EXPECT_EQ(film.previous->state, before.shot.exit);
                EXPECT_EQ(before.next->state, film.shot.entry);
                EXPECT_EQ(film.previous->render, PellamFilm::Render::decode(&s.renders[i - 1], "r"));
            }
        }
        EXPECT_EQ(FilmProductionState::fromJson(plan.toJson()), plan);
    }
}

TEST(AIFilmPlanFixtures, EvidenceReviewsAnchorsAndCuesAreWellFormed) {
    EXPECT_NO_THROW(SourceFrameReader::validateEvidence(filmplan::sourceFrameEvidence(), "source_frame"));
    auto plan = filmplan::story(2).plan();
    plan.shots[0].review = filmplan::review(0);
    plan.shots[0].anchors = {filmplan::anchor(FilmProductionState::Role::first),
                             filmplan::anchor(FilmProductionState::Role::last)};
    // The foley cue passes 1 as its action shot to match the one shot it names, so it targets
    // action_2 on shot-2.
    plan.soundCues = {filmplan::cue("music", {0, 1}), filmplan::cue("step", {1}, FilmProductionState::Layer::foley, 1),
                      filmplan::cue("hush", {0}, FilmProductionState::Layer::silence)};
    EXPECT_EQ(FilmProductionState::fromJson(plan.toJson()), plan);
    EXPECT_EQ(*plan.soundCues[2].recoveryAt, plan.soundCues[2].at + plan.soundCues[2].duration);
    EXPECT_EQ(filmplan::fingerprint().size(), 64u);
}
