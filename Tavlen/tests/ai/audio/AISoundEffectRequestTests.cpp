// An add_clips entry's "sound_effect" read into a request, its refusals word for word, and where
// a hit placed on the timeline puts the clip.
#include "Tavlen/ai/audio/AISoundEffectRequest.h"
#include "Tavlen/ai/audio/AISoundEffects.h"
#include "Tavlen/ai/router/AIToolResult.h"
#include "platform/system/tests/JudgeRequirement.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

namespace tavlen {
namespace {

using mcpkit::JSONValue;

// Both preset refusals quote this list whole, so the order of the names is checked along with the
// names.
constexpr const char* kPresets =
    "whoosh, swoosh, suction, riser, downlifter, impact, boom, hit, pop, click, tick, ding, sparkle, beep, glitch, shutter";

// The index is the entry's place in the clips array and shows only in refusals: 3 gives
// "clips[3]". A refusal leaves here as a thrown AIToolError, while an entry that asks for no
// effect comes back as nullopt.
std::optional<AISoundEffectRequest> parsed(const std::string& entry, std::size_t index = 0) {
    return AISoundEffectRequest::parse(JSONValue::decode(entry), index);
}

TEST(AISoundEffectRequest, RefusalsNameTheEntryAndTheFirstFault) {
    struct Case {
        const char* entry;
        std::string refusal;
    };
    // Values out of range, a wrong shape and a missing preset are refused with the entry's place
    // in front. A value of the wrong type and an unknown preset are refused without it, as the
    // table spells out.
    const std::string range = "clips[3].sound_effect: ";
    // Built once: g++ 12 warns falsely about a temporary concatenated inside the table.
    const std::string required = std::string("clips[3].sound_effect.preset is required: one of ").append(kPresets).append(".");
    const std::string unknown = std::string("preset must be one of: ").append(kPresets).append(".");
    // A null preset counts as a missing one. Numbers may come as strings: "4.5" is read and then
    // fails the pitch range, while "nan" and "1,5" are no numbers at all. For variation, 2.5 fails
    // as not whole, without the prefix, but 1000 fails the range, with it. The lengths 0.049 and
    // 10.001 sit just outside the limits that a later test accepts.
    const Case cases[] = {
        {R"({"sound_effect":"whoosh"})", "clips[3].sound_effect must be an object with a preset."},
        {R"({"sound_effect":7})", "clips[3].sound_effect must be an object with a preset."},
        {R"({"sound_effect":["whoosh"]})", "clips[3].sound_effect must be an object with a preset."},
        {R"({"sound_effect":{}})", required},
        {R"({"sound_effect":{"preset":null,"pitch":2}})",
         required},
        {R"({"sound_effect":{"preset":"kaboom"}})", unknown},
        {R"({"sound_effect":{"preset":{"name":"whoosh"}}})", "preset must be a string."},
        {R"({"sound_effect":{"preset":"hit","duration":"long"}})", "duration must be a number."},
        {R"({"sound_effect":{"preset":"hit","pitch":"nan"}})", "pitch must be a number."},
        {R"({"sound_effect":{"preset":"hit","brightness":"1,5"}})", "brightness must be a number."},
        {R"({"sound_effect":{"preset":"hit","variation":2.5}})", "variation must be a whole number."},
        {R"({"sound_effect":{"preset":"hit","volume_db":"loud"}})", "volume_db must be a number."},
        {R"({"hit_at":"soon","sound_effect":{"preset":"hit"}})", "hit_at must be a number."},
        {R"({"sound_effect":{"preset":"hit","duration":0.049}})", range + "duration must be between 0.05 and 10 seconds."},
        {R"({"sound_effect":{"preset":"hit","duration":10.001}})", range + "duration must be between 0.05 and 10 seconds."},
        {R"({"sound_effect":{"preset":"hit","pitch":0.2}})", range + "pitch must be between 0.25 and 4."},
        {R"({"sound_effect":{"preset":"hit","pitch":"4.5"}})", range + "pitch must be between 0.25 and 4."},
        {R"({"sound_effect":{"preset":"hit","brightness":-0.1}})", range + "brightness must be between 0 and 1."},
        {R"({"sound_effect":{"preset":"hit","size":1.5}})", range + "size must be between 0 and 1."},
        {R"({"sound_effect":{"preset":"hit","variation":1000}})", range + "variation must be a whole number from 0 to 999."},
        {R"({"sound_effect":{"preset":"hit","variation":-1}})", range + "variation must be a whole number from 0 to 999."},
        // The first fault in the order duration, pitch, brightness, size, variation.
        {R"({"sound_effect":{"preset":"hit","variation":-1,"size":2,"pitch":9}})", range + "pitch must be between 0.25 and 4."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        try {
            // The result is dropped on purpose: only the throw matters. If nothing is thrown, the
            // next line records a failure and the loop goes on to the remaining entries.
            parsed(c.entry, 3);
            ADD_FAILURE() << "accepted";
        } catch (const AIToolError& error) {
            EXPECT_EQ(error.message(), c.refusal);
        }
    }
}

TEST(AISoundEffectRequest, NoEffectAskedForIsNoRequest) {
    // A missing key, a null, and an entry that is no object are all "no effect" and not errors.
    // This differs from a sound_effect that is present with the wrong shape, such as a bare
    // "whoosh", which is refused.
    for (const char* entry : {R"({"file":"a.mp4"})", R"({"sound_effect":null})", R"("whoosh")", R"([1,2])"}) {
        SCOPED_TRACE(entry);
        EXPECT_EQ(parsed(entry), std::nullopt);
    }
}

TEST(AISoundEffectRequest, BoundsAreInclusiveAndDefaultsFillTheRest) {
    // One end of each range at once, the other ends being tried further down. It also shows that
    // the preset's name is read in any case and that a volume given as the string "-3" counts as a
    // number.
    const auto edges = parsed(R"({"hit_at":2.5,"sound_effect":{"preset":"WHOOSH","duration":0.05,"pitch":4,
                                 "brightness":0,"size":1,"variation":999,"hit_at":9,"volume_db":"-3"}})");
    // Asserted, not just expected, because the lines below read through the optional.
    ASSERT_TRUE(edges);
    EXPECT_EQ(edges->parameters.preset, SoundEffectPreset::whoosh);
    EXPECT_EQ(edges->parameters.duration, 0.05);
    EXPECT_EQ(edges->parameters.pitch, 4);
    EXPECT_EQ(edges->parameters.brightness, 0);
    EXPECT_EQ(edges->parameters.size, 1);
    EXPECT_EQ(edges->parameters.variation, 999);
    // Only the entry's own hit_at counts, not one inside the effect.
    EXPECT_EQ(edges->hitAt, 2.5);
    EXPECT_EQ(edges->volumeDB, -3);
    EXPECT_TRUE(parsed(R"({"sound_effect":{"preset":"hit","duration":10,"pitch":0.25,"brightness":1,"size":0}})"));

    // With only a preset, pitch, brightness, variation and volume get fixed defaults, but duration
    // and size stay unset. Code that reads those two must handle the empty optional; the file-name
    // test shows what they stand for with whoosh.
    const auto plain = parsed(R"({"sound_effect":{"preset":"ding"}})");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->parameters.duration, std::nullopt);
    EXPECT_EQ(plain->parameters.size, std::nullopt);
    EXPECT_EQ(plain->parameters.pitch, 1);
    EXPECT_EQ(plain->parameters.brightness, 0.5);
    EXPECT_EQ(plain->parameters.variation, 0);
    EXPECT_EQ(plain->hitAt, std::nullopt);
    EXPECT_EQ(plain->volumeDB, -8);
}

TEST(AISoundEffectRequest, DefaultsGivenOrLeftOutNameOneFile) {
    const auto bare = parsed(R"({"sound_effect":{"preset":"whoosh"}})");
    // These are the values whoosh uses when they are left out: 0.9 s long and size 0.25, plus the
    // fixed defaults. Unset and spelled-out values must give the same name, or one effect would be
    // rendered into two files. Changing a default therefore changes the expected name here.
    const auto spelled = parsed(R"({"sound_effect":{"preset":"whoosh","duration":0.9,"size":0.25,"pitch":1,
                                   "brightness":0.5,"variation":0}})");
    ASSERT_TRUE(bare && spelled);
    EXPECT_EQ(AISoundEffectTool::fileName(bare->parameters), "whoosh-eaf9a0b8.m4a");
    EXPECT_EQ(AISoundEffectTool::fileName(spelled->parameters), "whoosh-eaf9a0b8.m4a");
    const auto other = parsed(R"({"sound_effect":{"preset":"whoosh","variation":1}})");
    // A value that changes the effect has to change the name, since a file already at the name is
    // used without being rendered again.
    EXPECT_NE(AISoundEffectTool::fileName(other->parameters), "whoosh-eaf9a0b8.m4a");
    // A locale that writes "0,900" must not rename the file.
    const std::string locale = std::setlocale(LC_ALL, nullptr);
    // The locale's name was copied into a string beforehand, because a later setlocale call may
    // overwrite the text behind the pointer it returned.
    ORVIK_REQUIRE_LOCALE("de_DE.UTF-8");
    const std::string german = AISoundEffectTool::fileName(bare->parameters);
    // The locale belongs to the whole process, so it is put back before anything is compared;
    // tests that run later would otherwise format numbers with commas.
    std::setlocale(LC_ALL, locale.c_str());
    EXPECT_EQ(german, "whoosh-eaf9a0b8.m4a");
}

TEST(AISoundEffectRequest, AHitLandsOnItsTimeOrCutsTheFileBeforeIt) {
    struct Case {
        double hitAt, hitInFile;
        AIHitPlacement placed;
    };
    // In each row at least one of the two fields is 0: a clip is either started late enough to
    // need no cut, or starts at 0 with its head cut. For a hit at 0.1 that lies 0.4 into the file,
    // the cut is 0.4 - 0.1 = 0.3.
    const Case cases[] = {
        {10, 0.4, {9.6, 0}},      // the clip starts early by the hit's offset
        {0.1, 0.4, {0, 0.3}},     // a hit before 0 would need a negative start: the file's head goes
        {0.4, 0.4, {0, 0}},       // exactly at the start
        {0, 0.25, {0, 0.25}},
        {3.75, 0, {3.75, 0}},     // an onset at the file's first sample
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.hitAt << " " << c.hitInFile);
        // For the first row this is start 9.6 and sourceIn 0, and 9.6 + 0.4 - 0 = 10, the time
        // asked for. The comparisons allow 1e-12 because values such as 0.4 have no exact binary
        // form.
        const AIHitPlacement at = placeHit(c.hitAt, c.hitInFile);
        EXPECT_NEAR(at.start, c.placed.start, 1e-12);
        EXPECT_NEAR(at.sourceIn, c.placed.sourceIn, 1e-12);
        // Either way the hit plays at hitAt: start + (hit - sourceIn).
        EXPECT_NEAR(at.start + c.hitInFile - at.sourceIn, c.hitAt, 1e-12);
    }
}

}  // namespace
}  // namespace tavlen
