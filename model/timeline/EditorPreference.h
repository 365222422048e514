#pragma once
// The editor's on/off switches remembered between launches.

#include <string_view>

namespace tavlen {

class SettingsStore;

enum class EditorPreference {
    magnetEnabled, snappingEnabled, linkageEnabled, timelineFollowsPlayhead, subtitleListFollowsPlayback
};

std::string_view key(EditorPreference p);
bool defaultValue(EditorPreference p);
// The value to start with: the stored Boolean, else the default. No store
// (benchmark and scripted runs) always gives the default.
bool storedValue(EditorPreference p, const SettingsStore* store);
// Writers store through the same key; nothing is written without a store.
void store(EditorPreference p, bool value, SettingsStore* store);

}  // namespace tavlen
