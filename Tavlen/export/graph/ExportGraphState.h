#pragma once
// What every chain of one export's filter graph fills: the declared inputs, the statements
// and the one label counter, plus the movies made ahead for animated clips.
#include "Tavlen/media/overlays/ExportGraphNumber.h"
#include "platform/system/Uuid.h"

#include <filesystem>
#include <map>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace tavlen::VideoEditExportGraph {

struct GraphState {
    std::vector<std::string> inputArguments;  // in input order
    std::vector<std::string> inputPaths;      // an input's index is its position here
    std::map<std::string, int> inputIndexByPath;
    std::vector<std::string> filters;  // statements, in order
    int labelCounter = 0;
};

// The movies made ahead for one animated clip.
struct PrerenderedMain {
    std::filesystem::path movie;
    friend bool operator==(const PrerenderedMain&, const PrerenderedMain&) = default;
};
struct PrerenderedOverlay {
    std::filesystem::path fill;
    std::filesystem::path matte;
    friend bool operator==(const PrerenderedOverlay&, const PrerenderedOverlay&) = default;
};
using Prerendered = std::variant<PrerenderedMain, PrerenderedOverlay>;
using PrerenderedMap = std::unordered_map<platform::Uuid, Prerendered>;

// How ffmpeg is told to read a local file: its absolute path behind the "file:" protocol, so
// that a name starting with a dash or holding a colon is never read as an option or protocol.
std::string ffmpegInputPath(const std::filesystem::path& file);

// The input index of `file`, declaring it ("-i", path) the first time it is seen.
int inputIndex(const std::filesystem::path& file, std::map<std::string, int>& indices,
               std::vector<std::string>& paths, std::vector<std::string>& arguments);
int inputIndex(const std::filesystem::path& file, GraphState& graph);

// The prefix followed by the counter's next value (v1, fg2, bg3 ...).
std::string nextLabel(const std::string& prefix, int& counter);

}  // namespace tavlen::VideoEditExportGraph
