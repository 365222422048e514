#include "Tavlen/tools/EncodeQueue.h"

#include "Tavlen/media/FFmpegRuntime.h"

namespace fs = std::filesystem;

namespace tavlen {

struct EncodeQueue::Worker {};

std::string_view rawValue(EncodeItem::Status s) {
    switch (s) {
        case EncodeItem::Status::waiting: return "waiting";
        case EncodeItem::Status::probing: return "probing";
        case EncodeItem::Status::running: return "running";
        case EncodeItem::Status::finished: return "finished";
        case EncodeItem::Status::failed: return "failed";
        case EncodeItem::Status::cancelled: return "cancelled";
    }
    return "waiting";
}

EncodeQueue::EncodeQueue(std::string outputSuffix, bool requiresSubtitles, std::optional<StorageKeys>, QObject* parent)
    : QObject(parent), outputSuffix_(std::move(outputSuffix)), requiresSubtitles_(requiresSubtitles) {}
EncodeQueue::~EncodeQueue() = default;
EncodeQueue& EncodeQueue::compress() {
    static auto* q = new EncodeQueue("_compressed", false, StorageKeys::compress());
    return *q;
}
EncodeQueue& EncodeQueue::burnIn() {
    static auto* q = new EncodeQueue("_sub", true, StorageKeys::burnIn());
    return *q;
}
const EncodeItem* EncodeQueue::item(const platform::Uuid& id) const {
    for (const auto& i : items_)
        if (i.id == id) return &i;
    return nullptr;
}
void EncodeQueue::setOutputDirectory(std::optional<fs::path> folder) { outputDirectory_ = std::move(folder); }
void EncodeQueue::setSettings(const VideoEncodeSettings& s) { settings_ = s; }
void EncodeQueue::setBurnInStyle(const BurnInStyle& s) { burnInStyle_ = s; }
void EncodeQueue::setBurnInFontURL(std::optional<fs::path> f) { burnInFontURL_ = std::move(f); }
void EncodeQueue::setAttachSoftSubtitleTrack(bool on) { attachSoftSubtitleTrack_ = on; }
void EncodeQueue::enqueue(const std::vector<fs::path>&, std::optional<BurnInRequest>) {}
void EncodeQueue::append(EncodeItem item) { items_.push_back(std::move(item)); }
bool EncodeQueue::canStart() const { return false; }
int EncodeQueue::pendingCount() const { return 0; }
void EncodeQueue::startIfIdle() {}
void EncodeQueue::run() {}
void EncodeQueue::probe(const platform::Uuid&) {}
void EncodeQueue::cancel(const platform::Uuid&) {}
void EncodeQueue::cancelAll() {}
void EncodeQueue::remove(const platform::Uuid&) {}
void EncodeQueue::clearCompleted() {}
fs::path EncodeQueue::outputURL(const fs::path& input) const { return input; }
void EncodeQueue::refreshOutputNames() {}
void EncodeQueue::setBurnIn(std::optional<BurnInRequest>, const platform::Uuid&) {}
void EncodeQueue::setErrorMessage(const std::string&, const platform::Uuid&) {}
void EncodeQueue::addBurnInCue(const platform::Uuid&, std::optional<std::int64_t>) {}
void EncodeQueue::editBurnInDocument(const platform::Uuid&, const std::function<void(SubtitleDocumentModel&)>&) {}
void EncodeQueue::removeBurnInCues(const platform::Uuid&, const std::unordered_set<platform::Uuid>&) {}
void EncodeQueue::markBurnInSaved(const platform::Uuid&) {}
std::optional<FFmpegCommand> EncodeQueue::command(const platform::Uuid&) const { return std::nullopt; }
std::optional<CommandLine> EncodeQueue::commandLine(const platform::Uuid&) const { return std::nullopt; }
std::string EncodeQueue::videoEncoderName(const VideoEncodeSettings&) { return "libx264"; }
void EncodeQueue::setRuntimeLookup(RuntimeLookup lookup) { runtimeLookup_ = std::move(lookup); }
std::optional<FFmpegRuntime> EncodeQueue::runtime() const { return std::nullopt; }
void EncodeQueue::applyProgress(EncodeItem&, const FFmpegProgress&, double) {}

PreparedBurnIn prepareBurnIn(const BurnInRequest&, const MediaInfo&, const BurnInDefaults&,
                             const std::optional<fs::path>&) {
    return {};
}

std::optional<VideoEncodeSettings> decodeStoredEncodeSettings(const std::optional<std::string>&) { return std::nullopt; }
std::optional<BurnInStyle> decodeStoredBurnInStyle(const std::optional<std::string>&) { return std::nullopt; }
std::string encodeStoredEncodeSettings(const VideoEncodeSettings&) { return {}; }
std::string encodeStoredBurnInStyle(const BurnInStyle&) { return {}; }
bool hasStoredBurnInStyle(QSettings&) { return false; }
void restoreStoredQueueSettings(EncodeQueue&, const EncodeQueueStorageKeys&, QSettings&) {}
void storeEncodeSettings(QSettings&, const std::string&, const VideoEncodeSettings&) {}
void storeBurnInStyle(QSettings&, const std::string&, const BurnInStyle&) {}

}  // namespace tavlen
