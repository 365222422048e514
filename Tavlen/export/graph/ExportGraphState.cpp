/*
 * Gives each input file one ffmpeg input number and each filter step a fresh label, both drawn
 * from state that the chains of one export share.
 */
#include "Tavlen/export/graph/ExportGraphState.h"

#include "core/media/MediaPaths.h"

namespace tavlen::VideoEditExportGraph {

std::string ffmpegInputPath(const std::filesystem::path& file) {
    return MediaPaths::ffmpegFileArgument(file);
}

int inputIndex(const std::filesystem::path& file, std::map<std::string, int>& indices,
               std::vector<std::string>& paths, std::vector<std::string>& arguments) {
    const std::string key = MediaPaths::absolute(file).string();
    if (auto it = indices.find(key); it != indices.end()) return it->second;
    // Counted from `paths`, not `indices`: the plan puts the sound mix in `paths` as input 0
    // without a map entry, so the next file gets 1.
    const int index = static_cast<int>(paths.size());
    paths.push_back(key);
    arguments.push_back("-i");
    arguments.push_back(MediaPaths::ffmpegFileArgument(key));
    indices.emplace(key, index);
    return index;
}

int inputIndex(const std::filesystem::path& file, GraphState& graph) {
    return inputIndex(file, graph.inputIndexByPath, graph.inputPaths, graph.inputArguments);
}

std::string nextLabel(const std::string& prefix, int& counter) {
    ++counter;
    return prefix + std::to_string(counter);
}

}  // namespace tavlen::VideoEditExportGraph
