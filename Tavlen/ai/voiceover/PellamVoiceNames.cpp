/*
 * Two fixed tables of voice names and the lookups over them. A role word gets a voice even when it
 * is unknown, while free text that names no built-in voice gets nothing.
 */
#include "Tavlen/ai/voiceover/PellamVoiceNames.h"

#include "Tavlen/ai/router/AIPlainHelpers.h"

namespace tavlen {

const std::vector<std::string>& builtInCloudVoiceIDs() {
    static const std::vector<std::string> ids{"Rachel", "Aria",    "Roger",     "Sarah", "Laura",  "Charlie", "George",
                                              "Callum", "River",   "Liam",      "Charlotte", "Alice", "Matilda", "Will",
                                              "Jessica", "Eric",   "Chris",     "Brian", "Daniel", "Lily",    "Bill"};
    return ids;
}

// The transparent comparator std::less<> lets cloudVoiceID search with a string_view, without
// building a std::string for each lookup.
const std::map<std::string, std::string, std::less<>>& cloudVoiceByRole() {
    static const std::map<std::string, std::string, std::less<>> voices{
        {"zh_female_lively", "Jessica"}, {"zh_female_warm", "Sarah"},  {"zh_male", "Eric"},
        {"en_female_lively", "Jessica"}, {"en_female_warm", "Rachel"}, {"en_male", "Brian"},
        {"en_female_british", "Alice"},  {"en_male_british", "George"}};
    return voices;
}

std::string cloudVoiceID(std::string_view role) {
    const auto& voices = cloudVoiceByRole();
    if (auto found = voices.find(role); found != voices.end()) return found->second;
    return "Rachel";
}

std::optional<std::string> builtInVoiceID(std::string_view text) {
    // Both sides are lowered before they are compared, so " GEORGE " becomes "george", meets the
    // entry "George" and comes back as "George".
    const std::string wanted = lower(trimSpacesAndTabs(text));
    if (wanted.empty()) return std::nullopt;
    for (const std::string& id : builtInCloudVoiceIDs())
        if (lower(id) == wanted) return id;
    return std::nullopt;
}

}  // namespace tavlen
