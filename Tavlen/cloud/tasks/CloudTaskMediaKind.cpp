/*
 * Converts media kinds to text and back; the reverse lookup compares against rawValue, so the two
 * directions cannot drift apart.
 */
#include "Tavlen/cloud/tasks/CloudTaskMediaKind.h"

namespace tavlen {

std::string_view rawValue(CloudTaskMediaKind kind) {
    switch (kind) {
        case CloudTaskMediaKind::video: return "video";
        case CloudTaskMediaKind::audio: return "audio";
        case CloudTaskMediaKind::image: return "image";
    }
    // Reached only by a value that is none of the enumerators.
    return "video";
}

std::optional<CloudTaskMediaKind> cloudTaskMediaKindFromRaw(std::string_view raw) {
    for (CloudTaskMediaKind kind : allCloudTaskMediaKinds)
        if (rawValue(kind) == raw) return kind;
    return std::nullopt;
}

}  // namespace tavlen
