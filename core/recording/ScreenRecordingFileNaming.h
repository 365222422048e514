#pragma once
// Free file names for recordings: "Demo.mov", then "Demo 2.mov" … "Demo 999.mov".
#include <functional>
#include <string>

namespace tavlen::ScreenRecordingFileNaming {

using IsTaken = std::function<bool(const std::string& path)>;

// `path` itself when it is free, else the first free numbered sibling from " 2" to " 999".
// When all of them are taken, `path` again, which is taken: the recorder's moves never
// replace a file, so a move to it fails and leaves the file there as it was.
std::string availableURL(const std::string& path, const IsTaken& isTaken);

// The folder, the last component without its extension, and the extension without its dot
// (empty when there is none), as the naming rules split a path.
struct PathParts {
    std::string folder;
    std::string stem;
    std::string extension;
};
PathParts split(const std::string& path);
// folder + "/" + stem, with "." + extension when there is one.
std::string join(const std::string& folder, const std::string& stem, const std::string& extension);

}  // namespace tavlen::ScreenRecordingFileNaming
