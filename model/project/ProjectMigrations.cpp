/*
 * Edits a raw timeline tree in place, picking the steps by the file's version. The crop step
 * visits the clips of the main track and of the overlay and audio lanes; the translation step sets
 * one key of the timeline itself.
 */
#include "model/project/ProjectMigrations.h"
#include "model/timeline/JsonRead.h"

namespace tavlen::ProjectMigrations {

using OJson = nlohmann::ordered_json;

static void dropNearZeroCrop(OJson& clip) {
    if (!clip.is_object()) return;
    auto crop = clip.find("crop");
    if (crop == clip.end() || !crop->is_object()) return;
    for (const char* edge : {"top", "bottom", "leading", "trailing"}) {
        auto v = crop->find(edge);
        // An absent inset reads as 0; anything else than a number is left for the decoder.
        if (v == crop->end() || v->is_null()) continue;
        // One inset of 0.0005 or more keeps the whole crop: 0.0002 on three edges and 0.1 on the
        // fourth changes nothing.
        if (!v->is_number() || !(v->get<double>() < 0.0005)) return;
    }
    clip.erase(crop);
}

// Clips are passed on unchecked, so fn has to test their kind itself.
static void eachClip(OJson& timeline, void (*fn)(OJson&)) {
    if (auto main = timeline.find("mainClips"); main != timeline.end() && main->is_array())
        for (OJson& clip : *main) fn(clip);
    for (const char* lanes : {"overlayTracks", "audioTracks"}) {
        auto list = timeline.find(lanes);
        if (list == timeline.end() || !list->is_array()) continue;
        for (OJson& lane : *list) {
            if (!lane.is_object()) continue;
            auto clips = lane.find("clips");
            if (clips == lane.end() || !clips->is_array()) continue;
            for (OJson& clip : *clips) fn(clip);
        }
    }
}

void removeNearZeroCrops(OJson& timeline) {
    if (timeline.is_object()) eachClip(timeline, dropNearZeroCrop);
}

void hideTranslation(OJson& timeline) {
    if (!timeline.is_object()) return;
    auto v = timeline.find("translationHidden");
    // A saved false is overwritten too; a value of another kind, such as a text, stays for the
    // decoder to judge.
    if (v == timeline.end() || v->is_null() || v->is_boolean()) timeline["translationHidden"] = true;
}

void migrateRaw(OJson& timeline, std::int64_t formatVersion) {
    // Both bounds include their own version: 6 takes both steps, 7 to 32 only the crop step, 33
    // neither.
    if (formatVersion <= kLastNearZeroCropVersion) removeNearZeroCrops(timeline);
    if (formatVersion <= kLastTranslationShownVersion) hideTranslation(timeline);
}

}  // namespace tavlen::ProjectMigrations
