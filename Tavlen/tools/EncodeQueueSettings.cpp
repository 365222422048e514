/*
 * Turns encode settings and burn-in styles into JSON text and back, and moves them between a
 * QSettings store and a queue. Reading goes from the stored value to an optional text, through one
 * shared decoder and into the queue's setters; settings or a style that give nothing on the way
 * leave the queue's own value in place. Writing takes the reverse path and touches only the store.
 */
#include "Tavlen/tools/EncodeQueueSettings.h"

#include "Tavlen/tools/EncodeQueue.h"

#include <QSettings>

#include <nlohmann/json.hpp>

namespace tavlen {

namespace {

// `read` runs inside the try as well, so well-formed JSON that makes fromJson throw a
// std::exception ends as none, just like a parse error.
template <typename T, typename Read>
std::optional<T> decodeText(const std::optional<std::string>& text, Read read) {
    if (!text || text->empty()) return std::nullopt;
    try {
        return read(nlohmann::ordered_json::parse(*text));
    } catch (const std::exception&) {
        // Unreadable stored text is left as it is and the defaults stay.
        return std::nullopt;
    }
}

std::optional<std::string> storedText(QSettings& store, const std::string& key) {
    const QVariant v = store.value(QString::fromStdString(key));
    if (!v.isValid() || v.isNull()) return std::nullopt;
    return v.toString().toStdString();
}

}  // namespace

std::optional<VideoEncodeSettings> decodeStoredEncodeSettings(const std::optional<std::string>& text) {
    return decodeText<VideoEncodeSettings>(text, [](const auto& j) { return VideoEncodeSettings::fromJson(j); });
}

std::optional<BurnInStyle> decodeStoredBurnInStyle(const std::optional<std::string>& text) {
    return decodeText<BurnInStyle>(text, [](const auto& j) { return BurnInStyle::fromJson(j); });
}

std::string encodeStoredEncodeSettings(const VideoEncodeSettings& settings) { return settings.toJson().dump(); }
std::string encodeStoredBurnInStyle(const BurnInStyle& style) { return style.toJson().dump(); }

// The key is spelled out here and must stay equal to the style key in
// EncodeQueueStorageKeys::burnIn().
bool hasStoredBurnInStyle(QSettings& store) {
    return decodeStoredBurnInStyle(storedText(store, "burnInStyle")).has_value();
}

void restoreStoredQueueSettings(EncodeQueue& queue, const EncodeQueueStorageKeys& keys, QSettings& store) {
    if (auto s = decodeStoredEncodeSettings(storedText(store, keys.settingsKey))) queue.setSettings(*s);
    if (keys.styleKey) {
        if (auto style = decodeStoredBurnInStyle(storedText(store, *keys.styleKey))) queue.setBurnInStyle(*style);
    }
    // Unlike the two above, a missing value is not skipped: the fallback false is set on the
    // queue.
    if (keys.softTrackKey) {
        queue.setAttachSoftSubtitleTrack(store.value(QString::fromStdString(*keys.softTrackKey), false).toBool());
    }
}

void storeEncodeSettings(QSettings& store, const std::string& key, const VideoEncodeSettings& settings) {
    store.setValue(QString::fromStdString(key), QString::fromStdString(encodeStoredEncodeSettings(settings)));
}

void storeBurnInStyle(QSettings& store, const std::string& key, const BurnInStyle& style) {
    store.setValue(QString::fromStdString(key), QString::fromStdString(encodeStoredBurnInStyle(style)));
}

}  // namespace tavlen
