/*
 * Holds data, with no checks of its own: word lists, the filter preset table and numeric bounds.
 * The word lists are vectors built at run time and, being inline, one shared object each across
 * the program; the frame rates, presets and ranges are constexpr. Preset ids are handed out as
 * owned strings by filterPresetIDs() and, joined with their looks, by filterPresetGuide(). The
 * same word can stand in several lists ("none", "pop", "wipe"), so a word has meaning only
 * together with its list.
 */
#pragma once
// The fixed word lists that tool schemas offer as "enum" values, in the order listed,
// and the ranges of clip framing values. Shared so helper and application agree.

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace mcpkit {

namespace MCPVocabulary {

using Words = std::vector<std::string>;

inline const Words subtitleFormats{"srt", "vtt", "ass", "ssa", "txt"};
// A subset of subtitleFormats: "ass", "ssa" and "txt" are not offered here.
inline const Words subtitleFileFormats{"srt", "vtt"};
inline const Words encodeQualities{"small", "balanced", "high"};
inline const Words resolutions{"original", "2160p", "1440p", "1080p", "720p", "480p"};
inline const Words frameRateLimits{"original", "60", "30", "24"};
inline const Words generationKinds{"image", "image_to_video", "text_to_video",
                                   "music", "sound_effect",   "lipsync"};
inline const Words upscaleTiers{"topaz-starlight", "bytedance-upscaler-pro"};
inline const Words upscaleTargets{"1080p", "1440p", "2160p"};
inline const Words upscaleRanges{"clip", "longest", "file"};
inline const Words videoResolutions{"480p", "768p"};
inline const Words generationAspects{"21:9", "16:9", "3:2", "4:3", "5:4",
                                     "1:1",  "4:5",  "3:4", "2:3", "9:16"};
inline const Words audioKinds{"any", "music", "sound_effect"};
// The words of audioKinds without "any"; a kind added to one list does not reach the other.
inline const Words libraryKinds{"music", "sound_effect"};
inline const Words recordingActions{"start", "stop", "resolve"};
inline const Words recordingSources{"display", "window", "region", "drag"};
inline const Words recordingRatios{"free", "16:9", "9:16", "4:3", "3:4", "1:1"};
inline const Words recordingPointers{"shown", "hidden", "clicks"};
inline const Words recordingDecisions{"add", "keep", "discard"};
// The word between the ends is "middle" here but "center" in textPositions, so the two lists are
// not interchangeable.
inline const Words subtitlePositions{"bottom", "middle", "top"};
inline const Words keyframeEasings{"linear", "easeIn", "easeOut", "easeInOut",
                                   "snap",   "overshoot", "spring"};
inline const Words transitions{"none",      "crossFade", "blackFade", "whiteFade",
                               "pushLeft",  "pushRight", "pushUp",    "pushDown",
                               "wipeLeft",  "wipeRight", "wipeUp",    "wipeDown"};
inline const Words shapeAnimations{"none", "fade", "pop", "wipe", "draw"};
// The same ratios as recordingRatios, but led by "auto" instead of "free".
inline const Words canvasRatios{"auto", "16:9", "9:16", "4:3", "3:4", "1:1"};
inline const Words soundEffectPresets{"whoosh", "swoosh", "suction", "riser", "downlifter", "impact",
                                      "boom",   "hit",    "pop",     "click", "tick",       "ding",
                                      "sparkle", "beep",  "glitch",  "shutter"};
inline const Words clipSounds{"separate", "only"};
inline const Words clipAnimations{"none", "fade", "rise", "pop", "zoom", "wipe"};
inline const Words soundScenes{"none", "telephone", "megaphone", "radio",  "room",
                               "bathroom", "hall",  "outdoor",   "forest", "valley"};
inline const Words markerColors{"red", "orange", "yellow", "green", "blue", "purple"};
inline const Words keyframePolicies{"keep_frames", "stretch", "clear"};
inline const Words textPositions{"top", "upper_third", "center", "lower_third", "bottom"};
inline const Words textAlignments{"left", "center", "right"};
inline const Words textAnimations{"none", "fade",  "rise",  "pop",  "typewriter",
                                  "cascade", "blur", "focus", "wipe", "strokeDraw"};
inline const Words textEmphasis{"none", "breathe"};
inline const Words numberStyles{"count", "odometer"};
// Not a regular grid: "zh_male" and "en_male" have no lively or warm form and there is no plain
// "en_female", so a role cannot be pieced together from its parts.
inline const Words voiceRoles{"zh_female_lively", "zh_female_warm",  "zh_male",
                              "en_female_lively", "en_female_warm",  "en_male",
                              "en_female_british", "en_male_british"};

// Numbers in rising order, whereas frameRateLimits holds strings in falling order and adds
// "original".
inline constexpr std::array<int, 3> frameRates{24, 30, 60};

struct FilterPreset {
    std::string_view id;
    std::string_view look;
};

// The count is fixed by hand: an eleventh entry does not compile until it is raised, and raising
// it without adding an entry leaves a preset with empty texts, which filterPresetGuide() would
// print as empty brackets.
inline constexpr std::array<FilterPreset, 10> filterPresets{{
    {"tealOrange", "blockbuster teal shadows, warm skin"},
    {"coldIron", "cold, desaturated, hard contrast, industrial"},
    {"warmSun", "warm golden everyday light"},
    {"flatGrey", "flat, low-saturation documentary look"},
    {"nightGold", "night scenes with amber highlights, deep blacks"},
    {"fadedFilm", "old faded film, lifted blacks"},
    {"coldWhite", "bright, clean, cool whites (products, interiors)"},
    {"mistBlue", "misty early-morning blue, low contrast"},
    {"inkShadow", "black and white with hard contrast"},
    {"neon", "cyberpunk magenta and cyan, full saturation"},
}};

// The ten ids in list order.
Words filterPresetIDs();
// "tealOrange (blockbuster teal shadows, warm skin), coldIron (...), ..."
std::string filterPresetGuide();

}  // namespace MCPVocabulary

namespace MCPFramingLimits {

struct ClosedRange {
    double lower;
    double upper;
};

// The midpoint is 0.5, with 2.5 to either side.
inline constexpr ClosedRange center{-2, 3};
inline constexpr ClosedRange scale{0.05, 6};
// Wider than scale at both ends: 7 and 0.03 fit here but lie outside 0.05 to 6.
inline constexpr ClosedRange keyframeScale{0.02, 8};

}  // namespace MCPFramingLimits

}  // namespace mcpkit
