/*
 * Pairs by comparing lower-cased stems in two passes that share the arrays chosen and taken, so
 * what the exact pass has settled is closed to the prefix pass. Where several files would match,
 * the order of the two lists decides.
 */
#include "Tavlen/tools/burnin/BurnInPairing.h"

#include <QString>

#include <optional>

namespace fs = std::filesystem;

namespace tavlen::BurnInWorkspace {

std::string stem(const fs::path& file) {
    return QString::fromStdString(file.filename().stem().string()).toLower().toStdString();
}

std::map<fs::path, fs::path> pairSubtitles(const std::vector<fs::path>& videos, const std::vector<fs::path>& subtitles) {
    std::vector<std::string> videoStems, subtitleStems;
    for (const fs::path& v : videos) videoStems.push_back(stem(v));
    for (const fs::path& s : subtitles) subtitleStems.push_back(stem(s));
    std::vector<bool> taken(subtitles.size(), false);
    std::vector<std::optional<std::size_t>> chosen(videos.size());
    const auto pass = [&](bool exact) {
        for (std::size_t v = 0; v < videos.size(); ++v) {
            if (chosen[v]) continue;
            for (std::size_t s = 0; s < subtitles.size(); ++s) {
                if (taken[s]) continue;
                // Searching backwards from position 0 can only match at the start, which makes
                // this a prefix test: "talk.en" begins with "talk", so "talk.mp4" can take
                // "talk.en.srt".
                const bool match = exact ? subtitleStems[s] == videoStems[v]
                                         : subtitleStems[s].rfind(videoStems[v], 0) == 0;
                if (!match) continue;
                chosen[v] = s;
                taken[s] = true;
                break;
            }
        }
    };
    pass(true);
    pass(false);
    std::map<fs::path, fs::path> pairs;
    for (std::size_t v = 0; v < videos.size(); ++v)
        if (chosen[v]) pairs.emplace(videos[v], subtitles[*chosen[v]]);
    // Both lists must hold exactly one file; two videos and one file with a foreign name give no
    // pair.
    if (pairs.empty() && videos.size() == 1 && subtitles.size() == 1) pairs.emplace(videos.front(), subtitles.front());
    return pairs;
}

}  // namespace tavlen::BurnInWorkspace
