// The vocabulary of the sound-effect synthesizer: preset names, the parameter checks, the cache
// key and file stem that name a rendering, and the hash and generator behind them, held to the
// published FNV-1a and SplitMix64 vectors.
#include "Tavlen/tools/soundeffects/SFXRandom.h"
#include "Tavlen/tools/soundeffects/SoundEffectParameters.h"
#include "Tavlen/tools/soundeffects/SoundEffectRender.h"

#include <gtest/gtest.h>

#include <array>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <regex>
#include <string>
#include <unordered_set>

namespace tavlen {
namespace {

// Sets the preset alone. Duration and size stay absent, so the key has to fill in the preset's own
// defaults.
SoundEffectParameters defaults(SoundEffectPreset preset) {
    SoundEffectParameters parameters;
    parameters.preset = preset;
    return parameters;
}

// Looks up each name by its place in allSoundEffectPresets and back again, so moving an entry or
// respelling a name fails here. The lookups that follow must find nothing, since matching neither
// folds case nor trims blanks.
TEST(SoundEffectPreset, NamesRoundTripInTableOrderAndOnlyExactly) {
    const std::array<const char*, 16> names = {"whoosh", "swoosh", "suction", "riser", "downlifter", "impact",
                                               "boom", "hit", "pop", "click", "tick", "ding", "sparkle",
                                               "beep", "glitch", "shutter"};
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(rawValue(allSoundEffectPresets[i]), names[i]);
        EXPECT_EQ(presetFromRawValue(names[i]), allSoundEffectPresets[i]);
    }
    EXPECT_EQ(presetFromRawValue("Whoosh"), std::nullopt);
    EXPECT_EQ(presetFromRawValue("whoosh "), std::nullopt);
    EXPECT_EQ(presetFromRawValue(""), std::nullopt);
    EXPECT_EQ(SoundEffectRender::hitKindFromRawValue("onset"), SoundEffectRender::HitKind::onset);
    EXPECT_EQ(SoundEffectRender::rawValue(SoundEffectRender::HitKind::peak), "peak");
    EXPECT_EQ(SoundEffectRender::hitKindFromRawValue("Peak"), std::nullopt);
}

// One set of parameters and the message expected for it. No message means the parameters are
// valid, and an absent duration or size is valid too.
struct ValidationCase {
    const char* what;
    std::optional<double> duration;
    double pitch;
    double brightness;
    std::optional<double> size;
    std::int64_t variation;
    std::optional<std::string> message;
};

// The bounds themselves pass and values just outside them fail. The last three rows break two
// rules at once and so fix which message wins: the one for the field that is checked first.
TEST(SoundEffectParameters, ValidationChecksEachBoundInOrder) {
    // Every ordered comparison with NaN is false, so a check written as "below the minimum or
    // above the maximum" would let it through. These rows require a check that asks for being
    // inside the range.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::string durationMessage = "duration must be between 0.05 and 10 seconds.";
    const std::string pitchMessage = "pitch must be between 0.25 and 4.";
    const std::string brightnessMessage = "brightness must be between 0 and 1.";
    const std::string sizeMessage = "size must be between 0 and 1.";
    const std::string variationMessage = "variation must be a whole number from 0 to 999.";
    const ValidationCase cases[] = {
        {"all defaults", std::nullopt, 1, 0.5, std::nullopt, 0, std::nullopt},
        {"lowest bounds", 0.05, 0.25, 0, 0.0, 0, std::nullopt},
        {"highest bounds", 10.0, 4, 1, 1.0, 999, std::nullopt},
        {"short duration", 0.0499, 1, 0.5, std::nullopt, 0, durationMessage},
        {"long duration", 10.001, 1, 0.5, std::nullopt, 0, durationMessage},
        {"NaN duration", nan, 1, 0.5, std::nullopt, 0, durationMessage},
        {"high pitch", std::nullopt, 4.001, 0.5, std::nullopt, 0, pitchMessage},
        {"low pitch", std::nullopt, 0.2499, 0.5, std::nullopt, 0, pitchMessage},
        {"NaN pitch", std::nullopt, nan, 0.5, std::nullopt, 0, pitchMessage},
        {"negative brightness", std::nullopt, 1, -0.01, std::nullopt, 0, brightnessMessage},
        {"infinite brightness", std::nullopt, 1, std::numeric_limits<double>::infinity(), std::nullopt, 0,
         brightnessMessage},
        {"large size", std::nullopt, 1, 0.5, 1.01, 0, sizeMessage},
        {"NaN size", std::nullopt, 1, 0.5, nan, 0, sizeMessage},
        {"variation 1000", std::nullopt, 1, 0.5, std::nullopt, 1000, variationMessage},
        {"negative variation", std::nullopt, 1, 0.5, std::nullopt, -1, variationMessage},
        {"duration before pitch", 20.0, 9, 0.5, std::nullopt, 0, durationMessage},
        {"pitch before brightness", std::nullopt, 9, 9, std::nullopt, 0, pitchMessage},
        {"size before variation", std::nullopt, 1, 0.5, 2.0, 5000, sizeMessage},
    };
    for (const ValidationCase& c : cases) {
        SoundEffectParameters parameters;
        parameters.duration = c.duration;
        parameters.pitch = c.pitch;
        parameters.brightness = c.brightness;
        parameters.size = c.size;
        parameters.variation = c.variation;
        EXPECT_EQ(parameters.validationMessage(), c.message) << c.what;
    }
}

// The key holds what will be used, not what was given. The whoosh has neither duration nor size
// set and still shows its defaults of 0.900 and 0.250, and the beep, which has no default size, is
// written with 0.000.
TEST(SoundEffectParameters, CacheKeyWritesEffectiveValuesWithThreeDecimals) {
    EXPECT_EQ(defaults(SoundEffectPreset::whoosh).cacheKey(), "whoosh|d=0.900|p=1.000|b=0.500|s=0.250|v=0");
    EXPECT_EQ(defaults(SoundEffectPreset::beep).cacheKey(), "beep|d=0.200|p=1.000|b=0.500|s=0.000|v=0");
    SoundEffectParameters parameters = defaults(SoundEffectPreset::impact);
    // Three decimals round this to 1.235, so pitches that differ only beyond the third decimal may
    // share a key.
    parameters.pitch = 1.23456;
    parameters.duration = 10;
    // A given 0 has to show as 0.000 and must not be taken for an absent size.
    parameters.size = 0;
    parameters.variation = 999;
    EXPECT_EQ(parameters.cacheKey(), "impact|d=10.000|p=1.235|b=0.500|s=0.000|v=999");
}

TEST(SoundEffectParameters, CacheKeyIgnoresTheLocale) {
    const char* previous = std::setlocale(LC_ALL, nullptr);
    // The pointer from setlocale may be overwritten by the next call, so the name is copied before
    // the locale changes.
    const std::string saved = previous ? previous : "C";
    // A failed setlocale leaves the locale as it was, so leaving the test here needs no restoring.
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr) << "locales-all provides de_DE.UTF-8";
    char localised[16];
    // A control: it shows that the new locale really changes printf output. Without it the test
    // could pass under a locale that writes points anyway.
    std::snprintf(localised, sizeof localised, "%.3f", 0.9);
    SoundEffectParameters parameters = defaults(SoundEffectPreset::ding);
    parameters.brightness = 0.25;
    const std::string key = parameters.cacheKey();
    const std::string stem = defaults(SoundEffectPreset::whoosh).fileStem();
    // The locale belongs to the whole process, so it is put back as soon as the strings are made,
    // before the checks and before other tests can run under it.
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_STREQ(localised, "0,900") << "the German locale writes a decimal comma";
    EXPECT_EQ(key, "ding|d=0.900|p=1.000|b=0.250|s=0.400|v=0");
    EXPECT_EQ(stem, "whoosh-eaf9a0b8");
}

TEST(SoundEffectParameters, FileStemIsPresetAndEightHexDigits) {
    EXPECT_EQ(defaults(SoundEffectPreset::whoosh).fileStem(), "whoosh-eaf9a0b8");
    const std::regex shape("([a-z]+)-[0-9a-f]{8}");
    std::unordered_set<std::string> stems;
    for (const SoundEffectPreset preset : allSoundEffectPresets) {
        // Takes 0 and 999 of the beep sound alike, as its pattern repeats every three takes, yet
        // their stems must differ because the key carries the variation as given.
        for (std::int64_t variation : {0, 1, 999}) {
            SoundEffectParameters parameters = defaults(preset);
            parameters.variation = variation;
            const std::string stem = parameters.fileStem();
            std::smatch match;
            ASSERT_TRUE(std::regex_match(stem, match, shape)) << stem;
            EXPECT_EQ(match[1].str(), rawValue(preset));
            stems.insert(stem);
        }
    }
    EXPECT_EQ(stems.size(), allSoundEffectPresets.size() * 3) << "every preset and take has a stem of its own";

    // The stem is the folded FNV-1a of the key with the synthesizer version.
    const SoundEffectParameters whoosh = defaults(SoundEffectPreset::whoosh);
    // The version goes into the hash but not into the key. Raising it gives the same parameters
    // new file names, so renderings by an older synthesizer are not picked up by name.
    const std::uint64_t h = fnv1a64(whoosh.cacheKey() + "|synth=1");
    char hex[9];
    // Folding XORs the upper and lower 32 bits. The hash of "a", 0xaf63dc4c8601ec8c, would fold to
    // 0x296230c0. The cast drops the upper half, and %08x keeps leading zeros, so there are always
    // eight digits for the nine bytes of hex.
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(static_cast<std::uint32_t>((h >> 32) ^ h)));
    EXPECT_EQ(whoosh.fileStem(), std::string("whoosh-") + hex);
}

// Equality and hash look at the fields as given and so tell an absent value from a default written
// out. Key and stem look at the effective values and must not, or one sound would be stored under
// two names.
TEST(SoundEffectParameters, AbsentAndGivenDefaultsDifferAsValuesButNameOneFile) {
    for (const SoundEffectPreset preset : allSoundEffectPresets) {
        const SoundEffectParameters absent = defaults(preset);
        SoundEffectParameters given = absent;
        given.duration = defaultDuration(preset);
        given.size = defaultSize(preset);
        // Some presets have no default size. The key writes such a size as 0.000, so a given 0
        // must match it.
        if (!given.size) {
            given.size = 0.0;
        }
        EXPECT_NE(absent, given) << rawValue(preset);
        EXPECT_NE(std::hash<SoundEffectParameters>{}(absent), std::hash<SoundEffectParameters>{}(given))
            << rawValue(preset);
        EXPECT_EQ(absent.cacheKey(), given.cacheKey()) << rawValue(preset);
        EXPECT_EQ(absent.fileStem(), given.fileStem()) << rawValue(preset);
    }
    SoundEffectParameters a = defaults(SoundEffectPreset::pop);
    SoundEffectParameters b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<SoundEffectParameters>{}(a), std::hash<SoundEffectParameters>{}(b));
    b.variation = 1;
    EXPECT_NE(a.fileStem(), b.fileStem());
}

TEST(SFXRandom, FNV1a64MatchesThePublishedVectors) {
    // With no bytes to mix in, the result is the starting value of the hash itself.
    EXPECT_EQ(fnv1a64(""), 0xcbf29ce484222325ULL);
    EXPECT_EQ(fnv1a64("a"), 0xaf63dc4c8601ec8cULL);
    EXPECT_EQ(fnv1a64("foobar"), 0x85944171f73967e8ULL);
}

// The outputs are compared in order from one generator per seed, so both the mixing and the step
// of the state from draw to draw are covered.
TEST(SFXRandom, SplitMix64MatchesTheReferenceOutputs) {
    struct Stream {
        std::uint64_t seed;
        std::array<std::uint64_t, 5> outputs;
    };
    const Stream streams[] = {
        {1477776061723855037ULL,
         {1985237415132408290ULL, 2979275885539914483ULL, 13511426838097143398ULL, 8488337342461049707ULL,
          15141737807933549159ULL}},
        {1234567ULL,
         {6457827717110365317ULL, 3203168211198807973ULL, 9817491932198370423ULL, 4593380528125082431ULL,
          16408922859458223821ULL}},
    };
    for (const Stream& stream : streams) {
        SFXRandom random(stream.seed);
        for (const std::uint64_t expected : stream.outputs) {
            EXPECT_EQ(random.next(), expected) << "seed " << stream.seed;
        }
    }
}

// Two generators with one seed run in step, one giving the raw or jittered value and the other the
// derived one. This also requires next, unit, jitter and bipolar to use one draw each, as
// otherwise the streams would part and the next round would fail.
TEST(SFXRandom, UnitBipolarAndJitterFollowTheTopBits) {
    SFXRandom a(42), b(42);
    for (int i = 0; i < 1000; ++i) {
        const std::uint64_t raw = a.next();
        const double unit = b.unit();
        // The shift keeps the top 53 bits, and 9007199254740992 is 2 to the power of 53, so the
        // division is exact and stays below 1. A raw value of 2 to the power of 63 gives 0.5.
        EXPECT_EQ(unit, static_cast<double>(raw >> 11) / 9007199254740992.0);
        EXPECT_GE(unit, 0.0);
        EXPECT_LT(unit, 1.0);
        const double jitter = a.jitter(0.25);
        const double bipolar = b.bipolar();
        // Compared to within a few units in the last place, since the sum may be rounded
        // differently in the two places. With an amount of 0.25 the factor runs from 0.75 up to,
        // but not including, 1.25.
        EXPECT_DOUBLE_EQ(jitter, 1.0 + 0.25 * bipolar);
        EXPECT_GE(bipolar, -1.0);
        EXPECT_LT(bipolar, 1.0);
    }
}

}  // namespace
}  // namespace tavlen
