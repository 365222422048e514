/*
 * Builds a clip by the file's kind and tells whether its length reached the bound.
 */
#include "Tavlen/editor/import/MediaFileImport.h"

#include "Tavlen/editor/import/MediaImportRules.h"

namespace tavlen {

EditClip MediaFileImport::makeClip() const {
    switch (kind) {
        case Kind::video: {
            MediaInfo facts = info.value_or(MediaInfo{});
            // The import's length replaces the probed one for building the clip, while the clip
            // itself keeps the probed facts unchanged.
            facts.duration = duration;
            EditClip c = MediaImportRules::movieClip(url, facts);
            c.info = info;
            return c;
        }
        case Kind::image: return MediaImportRules::imageClip(url, platform::Uuid::random());
        case Kind::audio: return MediaImportRules::audioClip(url, duration, 0);
    }
    return {};
}

bool MediaFileImport::lengthHeld() const {
    return kind != Kind::image && MediaImportRules::reachesLengthBound(duration);
}

}  // namespace tavlen
