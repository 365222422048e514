// The voice roles and the shape of on-device voice names, against the tables they promise.
#include "Tavlen/ai/voiceover/AIVoiceRole.h"
#include "Tavlen/cloud/voice/PellamVoiceNames.h"

#include <gtest/gtest.h>

namespace tavlen {
namespace {

// Compares whole rows and their order. The order matters because the list of names is quoted in
// refusals.
TEST(AIVoiceRole, TableInOrder) {
    using G = AISystemVoice::Gender;
    using S = AIVoiceRole::Style;
    // Each row gives the name, language, gender, style, on-device voice and pitch. The lively
    // roles are the ones raised to 1.08.
    const std::vector<AIVoiceRole> expected{
        {"zh_female_lively", "zh", G::female, S::lively, "zf_xiaoyi", 1.08},
        {"zh_female_warm", "zh", G::female, S::warm, "zf_xiaoxiao", 1.0},
        {"zh_male", "zh", G::male, S::plain, "zm_yunxi", 1.0},
        {"en_female_lively", "en", G::female, S::lively, "af_bella", 1.08},
        {"en_female_warm", "en", G::female, S::warm, "af_heart", 1.0},
        {"en_male", "en", G::male, S::plain, "am_fenrir", 1.0},
        {"en_female_british", "en", G::female, S::british, "bf_emma", 1.0},
        {"en_male_british", "en", G::male, S::british, "bm_george", 1.0},
    };
    EXPECT_EQ(AIVoiceRole::all(), expected);
    EXPECT_EQ(AIVoiceRole::roleNames(),
              "zh_female_lively, zh_female_warm, zh_male, en_female_lively, en_female_warm, en_male, "
              "en_female_british, en_male_british");
}

// Role names match in any letter case but are not trimmed, so a space before, after or inside
// makes the name unknown.
TEST(AIVoiceRole, Lookups) {
    EXPECT_EQ(AIVoiceRole::named("zh_male")->name, "zh_male");
    EXPECT_EQ(AIVoiceRole::named("ZH_MALE")->name, "zh_male");
    EXPECT_EQ(AIVoiceRole::named("EN_Male")->name, "en_male");
    EXPECT_FALSE(AIVoiceRole::named("zh male"));
    EXPECT_FALSE(AIVoiceRole::named("zh_male "));
    EXPECT_FALSE(AIVoiceRole::named(" en_male"));

    // The language must be given as the lower-case primary code: EN finds nothing. Japanese has no
    // roles at all.
    EXPECT_EQ(AIVoiceRole::warmRole("zh")->name, "zh_female_warm");
    EXPECT_EQ(AIVoiceRole::warmRole("en")->name, "en_female_warm");
    EXPECT_FALSE(AIVoiceRole::warmRole("EN"));
    EXPECT_FALSE(AIVoiceRole::warmRole("ja"));

    // This table reaches further than the roles: ja or fr has a default voice without having a
    // role. An empty value means the pack cannot speak the language by default.
    const std::pair<const char*, std::optional<std::string>> defaults[] = {
        {"zh", "zf_xiaoxiao"}, {"en", "af_heart"}, {"ja", "jf_alpha"}, {"es", "ef_dora"}, {"fr", "ff_siwis"},
        {"it", "if_sara"},     {"pt", "pf_dora"},  {"hi", "hf_alpha"}, {"de", std::nullopt}, {"", std::nullopt}};
    for (const auto& [language, voice] : defaults) EXPECT_EQ(AIVoiceRole::defaultOnDeviceVoice(language), voice) << language;
}

TEST(AIVoiceRole, LocalesAndStyles) {
    EXPECT_EQ(AIVoiceRole::named("en_female_british")->locale(), "en-GB");
    EXPECT_EQ(AIVoiceRole::named("en_male_british")->locale(), "en-GB");
    EXPECT_EQ(AIVoiceRole::named("en_female_warm")->locale(), "en-US");
    EXPECT_EQ(AIVoiceRole::named("zh_male")->locale(), "zh-CN");
    // A made-up role: the British style changes the locale for English alone, and a language
    // without a locale of its own is returned as it is.
    AIVoiceRole other{"x", "ja", AISystemVoice::Gender::male, AIVoiceRole::Style::british, "jm_x", 1.0};
    EXPECT_EQ(other.locale(), "ja");

    // Raw style names must match exactly, unlike role names.
    EXPECT_EQ(AIVoiceRole::styleFromRaw("warm"), AIVoiceRole::Style::warm);
    EXPECT_EQ(AIVoiceRole::styleFromRaw("british"), AIVoiceRole::Style::british);
    EXPECT_FALSE(AIVoiceRole::styleFromRaw("Warm"));
    EXPECT_FALSE(AIVoiceRole::styleFromRaw(""));
}

// The shape is a known language letter, then f or m, an underscore and a name of letters, in any
// case. So xf_ fails on its first letter, ax_ on its second and afm_ on its length. Digits and a
// second underscore fail too, while one leading underscore is let through. Marks that belong to
// Hindi letters count as letters. Whether such a voice exists is not asked.
TEST(AIVoiceRole, OnDeviceNameShape) {
    const std::pair<const char*, bool> cases[] = {
        {"af_heart", true},     {"ZF_Xiaoxiao", true}, {"bm_george", true},  {"hf_\u0905\u0932\u094D\u092B\u093E", true},
        {"_af_heart", true},    {"af_", false},        {"a_heart", false},   {"xf_name", false},
        {"ax_name", false},     {"af_heart2", false},  {"af_heart_x", false}, {"af__heart", false},
        {"qf_alpha", false},    {"af_2", false},       {"", false},          {"afm_heart", false},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(AIVoiceRole::isOnDeviceVoiceName(text), expected) << text;
}

// Every role the tools accept has its own cloud voice, so no role falls back to the default.
TEST(AIVoiceRole, EveryRoleHasACloudVoice) {
    for (const AIVoiceRole& role : AIVoiceRole::all())
        EXPECT_TRUE(cloudVoiceByRole().contains(role.name)) << role.name;
    // Together with the loop this shows that the map holds the role names and nothing else, so a
    // stale entry is caught as well.
    EXPECT_EQ(cloudVoiceByRole().size(), AIVoiceRole::all().size());
}

}  // namespace
}  // namespace tavlen
