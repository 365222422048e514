#pragma once
// Stand-in until the library drop lands: the drag of a library row and the clip it becomes.
#include "Tavlen/tools/audiolibrary/AudioLibraryItem.h"

#include <filesystem>
#include <optional>
#include <string>

class QWidget;

namespace tavlen {

struct TimelineState;

struct AudioLibraryDrag {
    static constexpr const char* itemType = "com.tavlen.audio-library-item";
    static std::optional<AudioLibraryItem>& current();
    static void startDrag(QWidget* source, const AudioLibraryItem& item);
    static double volume(double gainDB);
    static void addClip(TimelineState& state, const std::filesystem::path& url, const std::string& itemID,
                        double duration, double start, double gainDB, std::optional<int> laneIndex,
                        std::optional<int> insertAt);
};

}  // namespace tavlen
