// The voices the installed model offers, as the speaking tools list them.
#include "Tavlen/voice/pack/KokoroVoicePack.h"

#include <algorithm>
#include <system_error>

namespace tavlen {

std::vector<std::string> KokoroVoicePack::availableVoices() { return availableVoices(modelDirectory()); }

// The no-argument form above passes the current model folder here.
std::vector<std::string> KokoroVoicePack::availableVoices(const std::filesystem::path& modelFolder) {
    std::vector<std::string> names;
    std::error_code ec;
    // The error_code forms keep a missing folder or a failed step from throwing; either one sets
    // ec and ends the loop.
    for (std::filesystem::directory_iterator it(modelFolder / "voices", ec), end; !ec && it != end; it.increment(ec)) {
        const std::filesystem::path name = it->path().filename();
        if (name.extension() == ".json") names.push_back(name.stem().string());
    }
    // An error partway drops the names gathered so far: the list is complete or empty.
    if (ec) return {};
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace tavlen
