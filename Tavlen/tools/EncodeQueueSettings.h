#pragma once
// The encode queues' settings that last across launches, kept in the application's settings
// (keys "compressSettings", "burnInSettings", "burnInStyle", "burnInSoftTrack").
#include "core/media/VideoEncodeSettings.h"
#include "core/subtitles/BurnInStyle.h"

#include <optional>
#include <string>

class QSettings;

namespace tavlen {

class EncodeQueue;

struct EncodeQueueStorageKeys {
    std::string settingsKey;
    std::optional<std::string> styleKey;
    std::optional<std::string> softTrackKey;

    bool operator==(const EncodeQueueStorageKeys&) const = default;

    static EncodeQueueStorageKeys compress() { return {"compressSettings", std::nullopt, std::nullopt}; }
    static EncodeQueueStorageKeys burnIn() { return {"burnInSettings", "burnInStyle", "burnInSoftTrack"}; }
};

// An absent, empty or undecodable text gives none, without a message.
std::optional<VideoEncodeSettings> decodeStoredEncodeSettings(const std::optional<std::string>& text);
std::optional<BurnInStyle> decodeStoredBurnInStyle(const std::optional<std::string>& text);
// The JSON texts the tools store.
std::string encodeStoredEncodeSettings(const VideoEncodeSettings& settings);
std::string encodeStoredBurnInStyle(const BurnInStyle& style);

// True when "burnInStyle" holds a text that decodes as a style.
bool hasStoredBurnInStyle(QSettings& store);
// Reads what is stored under the keys into the queue; what is missing or unreadable keeps the
// queue's defaults.
void restoreStoredQueueSettings(EncodeQueue& queue, const EncodeQueueStorageKeys& keys, QSettings& store);
// The tools' writes (the queue itself never writes).
void storeEncodeSettings(QSettings& store, const std::string& key, const VideoEncodeSettings& settings);
void storeBurnInStyle(QSettings& store, const std::string& key, const BurnInStyle& style);

}  // namespace tavlen
