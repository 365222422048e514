/*
 * Gives each editor switch a storage key and a default, and reads or writes it through a settings
 * store that may be null.
 */
#include "model/timeline/EditorPreference.h"

#include "model/timeline/SettingsStore.h"

namespace tavlen {

// These strings are the saved names, so changing one makes an earlier stored value unreachable.
std::string_view key(EditorPreference p) {
    switch (p) {
        case EditorPreference::magnetEnabled: return "magnetEnabled";
        case EditorPreference::snappingEnabled: return "snappingEnabled";
        case EditorPreference::linkageEnabled: return "linkageEnabled";
        case EditorPreference::timelineFollowsPlayhead: return "timelineFollowsPlayhead";
        case EditorPreference::subtitleListFollowsPlayback: return "subtitleListFollowsPlayback";
    }
    return "";
}

bool defaultValue(EditorPreference p) {
    return p == EditorPreference::snappingEnabled || p == EditorPreference::linkageEnabled;
}

bool storedValue(EditorPreference p, const SettingsStore* s) {
    if (!s) return defaultValue(p);
    // Tests whether a value exists, so a stored false wins over a default of true.
    if (auto v = s->boolValue(std::string(key(p)))) return *v;
    return defaultValue(p);
}

void store(EditorPreference p, bool value, SettingsStore* s) {
    if (s) s->setBool(std::string(key(p)), value);
}

}  // namespace tavlen
