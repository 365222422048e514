#pragma once
// The cloud service's voice names: its built-in voices, and the cloud voice of every voice role.
// These are the names a cloud voice-over job sends as its voice. Pure lookups over fixed tables;
// any thread.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavlen {

// The built-in voices, in the service's order.
const std::vector<std::string>& builtInCloudVoiceIDs();
// Role word of the tool vocabulary → cloud voice.
const std::map<std::string, std::string, std::less<>>& cloudVoiceByRole();

// The cloud voice of a role word, compared exactly; "Rachel" for any other text.
std::string cloudVoiceID(std::string_view role);
// The built-in voice a free text names (spaces and tabs around it trimmed, case ignored), as
// the table writes it.
std::optional<std::string> builtInVoiceID(std::string_view text);

}  // namespace tavlen
