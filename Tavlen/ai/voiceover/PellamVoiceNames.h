#pragma once
// The cloud service's voice names: its built-in voices, and the cloud voice of every voice role.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen {

const std::vector<std::string>& builtInCloudVoiceIDs();
const std::map<std::string, std::string, std::less<>>& cloudVoiceByRole();

// The cloud voice of a role word, compared exactly; "Rachel" for any other text.
std::string cloudVoiceID(std::string_view role);
// The built-in voice a free text names (spaces and tabs around it trimmed, case ignored), as
// the table writes it.
std::optional<std::string> builtInVoiceID(std::string_view text);

}  // namespace tavlen
