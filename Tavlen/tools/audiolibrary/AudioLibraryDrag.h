#pragma once
// Dragging a library item: the drag's type and payload (the item's id), the one slot that
// holds the item being dragged, and the clip a drop or the panel's add button makes of it.
#include "Tavlen/tools/audiolibrary/AudioLibraryItem.h"

#include <filesystem>
#include <optional>
#include <string>

class QWidget;

namespace tavlen {

struct TimelineState;

struct AudioLibraryDrag {
    static constexpr const char* itemType = "com.tavlen.audio-library-item";
    // The item being dragged, for the whole process; main thread only. A drop reads the item
    // from here, never from the dragged data, so another program's drag lands nothing.
    static std::optional<AudioLibraryItem>& current();
    // Sets current() and runs a QDrag from `source` carrying the id under itemType.
    static void startDrag(QWidget* source, const AudioLibraryItem& item);
    // The clip volume of a gain in decibels: 1 at 0 dB or for a gain that is not finite, 0 at
    // -60 dB and below, else 10^(g/20) with g at most the largest clip gain (about 6.02 dB).
    static double volume(double gainDB);
    // Builds the clip and lands it on `state` (no undo of its own: callers run it in mutate()).
    static void addClip(TimelineState& state, const std::filesystem::path& url, const std::string& itemID,
                        double duration, double start, double gainDB, std::optional<int> laneIndex,
                        std::optional<int> insertAt);
};

}  // namespace tavlen
