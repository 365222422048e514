/*
 * Builds the context menu of one clip as a flat list in display order. It reads the clip, its row
 * and the playhead and changes nothing. Entries that do not apply are left out, except the marker
 * entry, which stays in the list greyed out.
 */
#include "model/rules/ClipMenuRules.h"
#include "platform/text/LinuxWords.h"

namespace tavlen::ClipMenuRules {

std::vector<Item> items(const EditClip& clip, TrackSlot slot, double playhead, bool fileExists) {
    std::vector<Item> out{{Entry::cut, "Cut"}, {Entry::copy, "Copy"}, {Entry::paste, "Paste"}, {Entry::divider, ""}};
    out.push_back({Entry::splitAtPlayhead, "Split at Playhead"});
    out.push_back({Entry::toggleHidden, clip.isHidden ? "Show Clip" : "Hide Clip"});
    // The playhead must be more than 1 ms inside both ends: for a clip from 2 to 5 s, 2.0005 greys
    // the entry out and 3 enables it.
    const bool inside = clip.timelineStart + 0.001 < playhead && playhead < clip.timelineEnd() - 0.001;
    out.push_back({Entry::addMarker, "Add Marker at Playhead", inside});
    if (!clip.volumeCurve.keys.empty()) out.push_back({Entry::removeVolumeCurve, "Remove Volume Curve"});
    if (!clip.isAudioOnly) {
        if (clip.info && clip.info->hasAudio && !clip.isMuted) out.push_back({Entry::detachAudio, "Detach Audio"});
        if (slot.kind == TrackSlot::Kind::main) out.push_back({Entry::moveToUpperTrack, "Move to Upper Track"});
        if (slot.kind == TrackSlot::Kind::overlay) out.push_back({Entry::moveToMainTrack, "Move to Main Track"});
        if (!clip.isStillImage()) {
            if (!clip.upscale) {
                out.push_back({Entry::upscale, "Upscale…"});
            } else {
                out.push_back({Entry::compareWithOriginal, "Compare with Original…"});
                out.push_back({Entry::revertToOriginal, "Revert to Original Clip"});
                out.push_back({Entry::upscaleAgain, "Upscale Again…"});
            }
        }
    }
    out.push_back({Entry::divider, ""});
    // The closing divider belongs to this block, so without a file no two dividers stand next to
    // each other.
    if (fileExists) {
        out.push_back({Entry::showInFolder, platform::text::finderWords("Show in Finder")});
        out.push_back({Entry::divider, ""});
    }
    out.push_back({Entry::deleteClip, "Delete"});
    return out;
}

}  // namespace tavlen::ClipMenuRules
