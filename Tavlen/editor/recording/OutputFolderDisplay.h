#pragma once
// How the recording setup names the folder a recording goes to: the home folder as "~", a
// folder inside it as "~/…", any other folder by its full path.
#include <string>

namespace tavlen {

// `folder` and `home` are absolute paths. Inside means whole components: "/home/abc" is not
// inside "/home/ab".
std::string recordingFolderDisplay(const std::string& folder, const std::string& home);

}  // namespace tavlen
