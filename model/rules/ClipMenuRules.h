#pragma once
// The entries of a clip block's context menu for a clip, its row and the playhead: which are
// there, which are greyed out, in their order. The block turns them into actions.

#include "model/timeline/EditClip.h"
#include "model/timeline/TrackSlot.h"

#include <string>
#include <vector>

namespace tavlen::ClipMenuRules {

enum class Entry {
    cut, copy, paste, splitAtPlayhead, toggleHidden, addMarker, removeVolumeCurve, detachAudio,
    moveToUpperTrack, moveToMainTrack, upscale, compareWithOriginal, revertToOriginal, upscaleAgain,
    showInFolder, deleteClip, divider
};

struct Item {
    Entry entry = Entry::divider;
    std::string title;  // the English interface text; empty for a divider
    bool enabled = true;
    friend bool operator==(const Item&, const Item&) = default;
};

// `playhead` is the clock's time when the menu opens; `fileExists` whether the clip's still
// or source file is on disk.
std::vector<Item> items(const EditClip& clip, TrackSlot slot, double playhead, bool fileExists);

}  // namespace tavlen::ClipMenuRules
