#pragma once
// The open and save panels behind a small interface, so document logic runs without a
// window in tests. The application uses QtFilePanels.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tavlen {

class FilePanels {
public:
    struct OpenRequest {
        std::string message;                 // shown above the files, may be empty
        std::string prompt;                  // the confirm button
        std::filesystem::path startFolder;
        std::vector<std::string> extensions; // allowed extensions without dot; empty = any file
        std::string filterName;              // what the extensions hold ("Subtitle Files")
        bool offersAllFiles = false;         // a second choice, any file, beside the extensions
    };
    struct SaveRequest {
        std::string prompt;
        std::string proposedName;
        std::filesystem::path startFolder;
        std::vector<std::string> extensions;
        std::string filterName;
    };

    virtual ~FilePanels() = default;
    // The chosen file, or nullopt when the panel was cancelled. Both run modally.
    virtual std::optional<std::filesystem::path> chooseFileToOpen(const OpenRequest& request) = 0;
    virtual std::optional<std::filesystem::path> chooseSaveDestination(const SaveRequest& request) = 0;
    // The chosen files in the order the panel gives them; empty when cancelled.
    virtual std::vector<std::filesystem::path> chooseFilesToOpen(const OpenRequest& request, bool allowsMultiple) {
        (void)allowsMultiple;
        std::vector<std::filesystem::path> chosen;
        if (auto one = chooseFileToOpen(request)) chosen.push_back(std::move(*one));
        return chosen;
    }
};

}  // namespace tavlen
