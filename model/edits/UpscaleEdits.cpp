#include "model/edits/UpscaleEdits.h"

#include "model/edits/EditTiming.h"
#include "model/timeline/JsonRead.h"

#include <cmath>
#include <exception>

namespace tavlen::UpscaleEdits {

std::optional<std::string> recordedOriginalURL(const TimelineState& state, const platform::Uuid& clipID) {
    for (const EditClip& c : state.allClips())
        if (c.id == clipID) return c.upscale ? std::optional<std::string>(c.upscale->originalURL) : std::nullopt;
    return std::nullopt;
}

namespace {

// The record keeps what the timeline does not read as its stored keys.
void revertClip(EditClip& c) {
    const ClipUpscaleRecord record = *c.upscale;
    const json::Json& more = record.otherFields;
    c.sourceURL = record.originalURL;
    c.info.reset();
    if (auto it = more.find("originalInfo"); it != more.end() && it->is_object()) {
        // Damaged facts do not block the way back; the media check probes the file again.
        try {
            c.info = MediaInfo::fromJson(*it);
        } catch (const std::exception&) {
        }
    }
    c.remoteKey.reset();
    if (auto it = more.find("originalRemoteKey"); it != more.end() && it->is_string())
        c.remoteKey = it->get<std::string>();
    double offset = 0;
    if (auto it = more.find("sourceOffset"); it != more.end() && it->is_number()) offset = it->get<double>();
    c.upscale.reset();
    if (std::isfinite(offset)) c.shiftSource(offset);
}

}  // namespace

std::vector<platform::Uuid> revertUpscale(TimelineState& state, const platform::Uuid& clipRef,
                                          const std::string& originalURL) {
    // A copy: the caller may pass the id of a clip of `state`, which the relink below replaces.
    const platform::Uuid clipID = clipRef;
    const auto recorded = recordedOriginalURL(state, clipID);
    if (!recorded) return {};
    if (*recorded != originalURL) state.replaceMediaURL(*recorded, originalURL);
    bool reverted = false;
    EditTiming::updateClip(state, clipID, [&](EditClip& c) {
        if (!c.upscale) return;
        revertClip(c);
        reverted = true;
    });
    if (!reverted) return {};
    return {clipID};
}

}  // namespace tavlen::UpscaleEdits
