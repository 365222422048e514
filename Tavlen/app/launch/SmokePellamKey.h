#pragma once
// The API key that a smoke run hands the application in TAVLEN_SMOKE_PELLAM_KEY. Only a smoke
// build (ORVIK_SMOKE_BUILD) takes it, and only while the API base is an https override on this
// machine; every build takes the variable out of its environment at start, so no child process
// (a file manager, xdg-open, ffmpeg) ever inherits it. The key is never written anywhere but to
// the account, which saves it as a typed key.
#include <map>
#include <optional>
#include <string>

namespace tavlen::SmokePellamKey {

inline constexpr const char* kVariable = "TAVLEN_SMOKE_PELLAM_KEY";

// True in a build configured with ORVIK_SMOKE_BUILD.
bool isSmokeBuild();

// The key of `environment` when `smokeBuild` and its TAVLEN_PELLAM_API_BASE is an accepted
// override (https on a loopback host); none otherwise, and none for an oversized value. An
// empty value is handed on: its save says it is no key.
std::optional<std::string> accepted(const std::map<std::string, std::string>& environment, bool smokeBuild);

// Once, at the very start of the process, before any thread: the variable leaves the
// environment; a smoke build keeps its value for take().
void withholdFromChildren();

// The withheld key as accepted() judges it against the API base of the environment now; the
// held value is given out once and forgotten.
std::optional<std::string> take();

}  // namespace tavlen::SmokePellamKey
