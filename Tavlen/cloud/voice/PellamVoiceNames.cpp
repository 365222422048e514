/*
 * Maps role words and free text to the voice names the cloud service accepts, using two fixed
 * tables. Role lookup is exact and falls back to a default voice, while free-text lookup ignores
 * case and reports no match as empty, so only the second can tell a caller that a name is unknown.
 */
#include "Tavlen/cloud/voice/PellamVoiceNames.h"

#include "core/media/TextScan.h"

#include <algorithm>

namespace tavlen {

namespace {

// The names are ASCII, so an ASCII comparison ignoring case is the whole rule; bytes outside
// ASCII never equal one of them.
bool equalIgnoringASCIICase(std::string_view a, std::string_view b) {
    // Works on character ranges and not on the locale, so results are the same on each machine.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace

const std::vector<std::string>& builtInCloudVoiceIDs() {
    static const std::vector<std::string> ids{"Rachel",  "Aria",  "Roger",  "Sarah",     "Laura", "Charlie", "George",
                                              "Callum",  "River", "Liam",   "Charlotte", "Alice", "Matilda", "Will",
                                              "Jessica", "Eric",  "Chris",  "Brian",     "Daniel", "Lily",   "Bill"};
    return ids;
}

const std::map<std::string, std::string, std::less<>>& cloudVoiceByRole() {
    // The std::less<> comparator lets a string_view be looked up without building a string first.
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
    const std::string_view wanted = TextScan::trimSpacesAndTabs(text);
    // Blank text names no voice.
    if (wanted.empty()) return std::nullopt;
    for (const std::string& id : builtInCloudVoiceIDs())
        if (equalIgnoringASCIICase(id, wanted)) return id;
    return std::nullopt;
}

}  // namespace tavlen
