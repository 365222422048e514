/*
 * Checks sound scenes at three levels: the lookups on a kind, the scene value with its constructor
 * and JSON form, and a scene held by a clip. The lookup table fixes the defaults that later tests
 * rely on, so a hall saved with nothing but its kind reads back as 0.5 and 0.5. Read alone, a
 * scene with an unknown or missing kind throws, while a clip carrying the same JSON still loads
 * and comes back without a scene.
 */
#include "model/timeline/EditClip.h"
#include "model/timeline/SoundScene.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>

using namespace tavlen;
using Json = json::Json;

TEST(SoundSceneModel, KindsGroupsAndDefaults) {
    struct Case {
        SoundSceneKind kind;
        SoundSceneGroup group;
        const char* title;
        double first, second;
    } cases[] = {
        {SoundSceneKind::telephone, SoundSceneGroup::speaker, "Telephone", 0.3, 0.5},
        {SoundSceneKind::megaphone, SoundSceneGroup::speaker, "Megaphone", 0.5, 0.5},
        {SoundSceneKind::radio, SoundSceneGroup::speaker, "Radio", 0.25, 0.5},
        {SoundSceneKind::room, SoundSceneGroup::indoor, "Room", 0.4, 0.4},
        {SoundSceneKind::bathroom, SoundSceneGroup::indoor, "Bathroom", 0.5, 0.4},
        {SoundSceneKind::hall, SoundSceneGroup::indoor, "Hall", 0.5, 0.5},
        {SoundSceneKind::outdoor, SoundSceneGroup::outdoor, "Open air", 0.5, 0.4},
        {SoundSceneKind::forest, SoundSceneGroup::outdoor, "Forest", 0.5, 0.5},
        {SoundSceneKind::valley, SoundSceneGroup::outdoor, "Valley echo", 0.5, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(rawValue(c.kind));
        EXPECT_EQ(group(c.kind), c.group);
        EXPECT_EQ(title(c.kind), c.title);
        EXPECT_EQ(defaultFirst(c.kind), c.first);
        EXPECT_EQ(defaultSecond(c.kind), c.second);
        // The pair of controls follows from the group alone, so indoor and outdoor kinds share
        // room size and distance.
        const auto expected = c.group == SoundSceneGroup::speaker
                                  ? std::pair{SoundSceneControl::distortion, SoundSceneControl::tone}
                                  : std::pair{SoundSceneControl::roomSize, SoundSceneControl::distance};
        EXPECT_EQ(controls(c.kind), expected);
    }
    EXPECT_EQ(kinds(SoundSceneGroup::indoor),
              (std::array{SoundSceneKind::room, SoundSceneKind::bathroom, SoundSceneKind::hall}));
    EXPECT_EQ(title(SoundSceneGroup::speaker), "Speaker");
    EXPECT_EQ(rawValue(SoundSceneGroup::outdoor), "outdoor");
    EXPECT_EQ(title(SoundSceneControl::roomSize), "Room size");
}

TEST(SoundSceneModel, TheConstructorNormalises) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The numbers are amount, first and second, held within 0 to 1: 1.7 becomes 1, -0.2 becomes 0,
    // and 0.3 passes through.
    EXPECT_EQ(SoundScene(SoundSceneKind::hall, 1.7, -0.2, 0.3), (SoundScene(SoundSceneKind::hall, 1, 0, 0.3)));
    // NaN has no nearest bound, so each number takes its default instead: 1 for the amount, and
    // the radio's own values for the other two.
    const SoundScene s(SoundSceneKind::radio, nan, nan, nan);
    EXPECT_EQ(s.amount, 1);
    EXPECT_EQ(s.first, 0.25);
    EXPECT_EQ(s.second, 0.5);
}

TEST(SoundSceneModel, SavedForm) {
    const SoundScene hall = SoundScene::fromJson(Json{{"kind", "hall"}});
    EXPECT_EQ(hall, (SoundScene(SoundSceneKind::hall, 1, 0.5, 0.5)));
    // Saved numbers are clamped too, and the absent second takes the room's default of 0.4.
    EXPECT_EQ(SoundScene::fromJson(Json{{"kind", "room"}, {"amount", 3}, {"first", -1}}),
              (SoundScene(SoundSceneKind::room, 1, 0, 0.4)));
    const SoundScene v(SoundSceneKind::valley, 0.7, 0.2, 0.3);
    const Json written = v.toJson();
    EXPECT_EQ(written, (Json{{"kind", "valley"}, {"amount", 0.7}, {"first", 0.2}, {"second", 0.3}}));
    EXPECT_EQ(SoundScene::fromJson(written), v);

    try {
        SoundScene::fromJson(Json{{"kind", "cathedral"}});
        FAIL() << "an unknown kind must not read";
    } catch (const json::DecodingError& e) {
        EXPECT_STREQ(e.what(), "Unknown sound scene cathedral");
    }
    // Unlike the numbers, the kind has no default: leaving it out or giving a number is refused.
    EXPECT_THROW(SoundScene::fromJson(Json{{"amount", 1}}), json::DecodingError);
    EXPECT_THROW(SoundScene::fromJson(Json{{"kind", 3}}), json::DecodingError);
}

TEST(SoundSceneModel, AClipWithAnUnreadableSceneLoadsWithoutIt) {
    EditClip clip;
    clip.sourceURL = "file:///media/a.wav";
    clip.volume = 0.6;
    clip.soundScene = SoundScene(SoundSceneKind::hall, 0.5, 0.5, 0.5);
    Json j = clip.toJson();
    EXPECT_EQ(EditClip::fromJson(j).soundScene, clip.soundScene);
    // An unknown kind, no kind, and a string where an object belongs. Volume and id show that the
    // damage stays within the scene.
    for (const Json& broken : {Json{{"kind", "cathedral"}}, Json{{"amount", 0.5}}, Json("hall")}) {
        j["soundScene"] = broken;
        const EditClip read = EditClip::fromJson(j);
        EXPECT_FALSE(read.soundScene) << broken.dump();
        EXPECT_EQ(read.volume, 0.6);
        EXPECT_EQ(read.id, clip.id);
    }
}
