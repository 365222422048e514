// The cloud voice names: the built-in list in the service's order, the role table, and the two
// lookups over them with their trimming and letter-case rules.
#include "Tavlen/cloud/voice/PellamVoiceNames.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavlen {
namespace {

TEST(PellamVoiceNames, BuiltInVoicesInTheServiceOrder) {
    const std::vector<std::string> expected{"Rachel",    "Aria",  "Roger",   "Sarah", "Laura",   "Charlie", "George",
                                            "Callum",    "River", "Liam",    "Charlotte", "Alice", "Matilda", "Will",
                                            "Jessica",   "Eric",  "Chris",   "Brian", "Daniel",  "Lily",    "Bill"};
    EXPECT_EQ(builtInCloudVoiceIDs(), expected);
}

TEST(PellamVoiceNames, RoleTableSendsBuiltInVoices) {
    const std::map<std::string, std::string, std::less<>> expected{
        {"zh_female_lively", "Jessica"}, {"zh_female_warm", "Sarah"},  {"zh_male", "Eric"},
        {"en_female_lively", "Jessica"}, {"en_female_warm", "Rachel"}, {"en_male", "Brian"},
        {"en_female_british", "Alice"},  {"en_male_british", "George"}};
    EXPECT_EQ(cloudVoiceByRole(), expected);
    // Whatever a role sends must be a voice the service has, and read back as that same voice.
    for (const auto& [role, voice] : cloudVoiceByRole()) EXPECT_EQ(builtInVoiceID(voice), voice) << role;
    EXPECT_EQ(&cloudVoiceByRole(), &cloudVoiceByRole()) << "the table is built once and shared";
}

TEST(PellamVoiceNames, CloudVoiceOfARole) {
    const std::pair<std::string, std::string> cases[] = {
        {"zh_female_lively", "Jessica"},
        {"en_female_lively", "Jessica"},
        {"zh_female_warm", "Sarah"},
        {"zh_male", "Eric"},
        {"en_female_warm", "Rachel"},
        {"en_male", "Brian"},
        {"en_female_british", "Alice"},
        {"en_male_british", "George"},
        // Only an exact role word counts: letter case, spaces and near names fall back.
        {"EN_MALE", "Rachel"},
        {"En_Male", "Rachel"},
        {" en_male", "Rachel"},
        {"en_male ", "Rachel"},
        {"en_male\n", "Rachel"},
        {"en-male", "Rachel"},
        {"en_male_", "Rachel"},
        {"en_mal", "Rachel"},
        {std::string("en_male\0", 8), "Rachel"},
        {"Brian", "Rachel"},
        {"", "Rachel"},
        {"\xff\xfe", "Rachel"},
    };
    for (const auto& [role, voice] : cases) EXPECT_EQ(cloudVoiceID(role), voice) << '"' << role << '"';
}

TEST(PellamVoiceNames, BuiltInVoiceAFreeTextNames) {
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"Brian", "Brian"},
        {"brian", "Brian"},
        {"BRIAN", "Brian"},
        {"  bRiAn\t", "Brian"},
        {"\t\t Brian \t", "Brian"},
        {"rachel", "Rachel"},
        {"charlotte", "Charlotte"},
        {"CHARLIE", "Charlie"},
        {"bill", "Bill"},
        // Line breaks are not trimmed, and the whole trimmed text must be the name.
        {"Brian\n", std::nullopt},
        {"\nBrian", std::nullopt},
        {"Brian\r", std::nullopt},
        {"Brian2", std::nullopt},
        {"Bri an", std::nullopt},
        {"Brian Brian", std::nullopt},
        {"Bria", std::nullopt},
        {"Briann", std::nullopt},
        {"Charlott", std::nullopt},
        {std::string("Brian\0", 6), std::nullopt},
        // Only spaces and tabs are trimmed: a no-break space stays part of the text.
        {"\xc2\xa0" "Brian", std::nullopt},
        {"Br\xc3\xad" "an", std::nullopt},
        {"en_male", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"\t", std::nullopt},
    };
    for (const auto& [text, voice] : cases) EXPECT_EQ(builtInVoiceID(text), voice) << '"' << text << '"';
}

TEST(PellamVoiceNames, EveryBuiltInVoiceInAnyCase) {
    for (const std::string& id : builtInCloudVoiceIDs()) {
        std::string lower = id, upper = id;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        for (const std::string& text : {id, lower, upper, " " + lower + "\t"})
            EXPECT_EQ(builtInVoiceID(text), id) << '"' << text << '"';
        EXPECT_EQ(builtInVoiceID(id + "\n"), std::nullopt) << id;
    }
}

}  // namespace
}  // namespace tavlen
