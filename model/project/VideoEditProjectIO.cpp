#include "model/project/VideoEditProjectIO.h"
#include "core/coding/ReadAdjustments.h"
#include "platform/text/DecimalText.h"
#include "model/timeline/JsonRead.h"

#include "model/project/AudioLibraryFileRecord.h"
#include "model/project/AudioLibraryFolder.h"
#include "model/project/Localized.h"
#include "core/media/FileURL.h"
#include "model/project/NonFiniteRepair.h"
#include "model/project/SavedTimingRepair.h"
#include "model/project/DuplicateIdRepair.h"
#include "model/timeline/SavedTextBound.h"
#include "model/project/ProjectDocumentCoding.h"
#include "model/project/ProjectMigrations.h"
#include "model/project/StillImageClipFactory.h"
#include "model/project/TimelineLoadRules.h"
#include "platform/system/AtomicFile.h"
#include "platform/system/RegularFile.h"

#include <algorithm>
#include <chrono>
#include <unordered_map>
#include <unordered_set>

namespace fs = std::filesystem;

namespace tavlen::VideoEditProjectIO {

static std::vector<std::string> mediaURLsToRecord(const TimelineState& state) {
    std::vector<std::string> urls = state.referencedMediaURLs();
    std::unordered_set<std::string> seen(urls.begin(), urls.end());
    for (std::string& u : state.upscaleOriginalURLs())
        if (seen.insert(u).second) urls.push_back(std::move(u));
    return urls;
}

std::string encodeDocument(const TimelineState& state, const std::vector<MediaRecord>& media,
                           const TimelineRowHeights& rowHeights) {
    // Every number that is not finite takes its field's default before it is written: the
    // save never fails on one and the file it writes always reads back.
    TimelineState repaired = state;
    repairNonFinite(repaired);
    ProjectDocumentCoding::VideoEditProjectFile doc;
    doc.formatVersion = kFormatVersion;
    doc.savedAt = std::chrono::system_clock::now();
    doc.timeline = repaired.toJson();
    doc.media = media;
    doc.rowHeights = rowHeights.pruned(repaired.laneIDs());
    repairNonFinite(doc.rowHeights);
    return ProjectDocumentCoding::encode(doc);
}

MediaRecordsByPath save(const TimelineState& state, const fs::path& destination,
                        const MediaRecordsByPath& previousRecords, const TimelineRowHeights& rowHeights) {
    fs::path folder = destination.parent_path();
    std::vector<MediaRecord> media;
    for (const std::string& url : mediaURLsToRecord(state)) {
        // Only local files get a record: nothing else is looked at on disk.
        std::optional<fs::path> path = FileURL::toPath(url);
        if (!path) continue;
        auto prev = previousRecords.find(path->string());
        media.push_back(MediaRecord::make(*path, folder, prev != previousRecords.end() ? &prev->second : nullptr));
    }
    std::string bytes = encodeDocument(state, media, rowHeights);
    platform::AtomicFile::write(destination, bytes);
    removeStalePartialFiles(destination);
    MediaRecordsByPath out;
    for (MediaRecord& r : media) out.try_emplace(r.path, std::move(r));
    return out;
}

std::size_t removeStalePartialFiles(const fs::path& projectFile) {
    return platform::AtomicFile::removeStaleTemporaries(projectFile, platform::AtomicFile::kStaleTemporaryAge);
}

static std::string readProjectFile(const fs::path& file) {
    // Checked on the descriptor before a byte is read, so a FIFO or a device named like a
    // project can't hang the load.
    return platform::AtomicFile::read(file);
}

bool wantsNativeResolution(const EditClip& clip) {
    return clip.info && (clip.info->displaySize.width > 1921 || clip.info->displaySize.height > 1081);
}

std::vector<StillRegeneration> stillRegenerations(TimelineState& state,
                                                  const StillImageClipFactory::AlphaQuestion& hasAlpha) {
    std::vector<StillRegeneration> out;
    auto visit = [&](EditClip& clip) {
        if (!clip.stillImageURL) return;
        bool native = wantsNativeResolution(clip);
        std::optional<fs::path> image = FileURL::toPath(*clip.stillImageURL);
        std::optional<fs::path> cached = image ? StillImageClipFactory::cachedClip(*image, native, hasAlpha) : std::nullopt;
        if (cached) {
            clip.sourceURL = FileURL::fromPath(*cached);
            clip.needsStillConversion = false;
            return;
        }
        clip.needsStillConversion = true;
        StillRegeneration r{*clip.stillImageURL, native};
        if (std::find(out.begin(), out.end(), r) == out.end()) out.push_back(std::move(r));
    };
    state.editEveryClip(visit);
    return out;
}

// One sentence per saved number that reading put right.
static std::vector<std::string> readAdjustmentSentences(const std::vector<coding::ReadAdjustment>& adjustments) {
    std::vector<std::string> out;
    for (const coding::ReadAdjustment& a : adjustments) {
        const std::string now = std::isnan(a.read) ? std::string("left out") : "now " + platform::text::decimalWithFraction(a.read);
        out.push_back("The saved " + a.place + " of " + platform::text::decimalWithFraction(a.saved) +
                      " was outside what Orvik can play; it is " + now + ".");
    }
    return out;
}

static bool localFileExists(const std::string& url) {
    std::optional<fs::path> p = FileURL::toPath(url);
    return p && !platform::RegularFile::problem(*p);
}

LoadResult load(const fs::path& file, const StillImageClipFactory::AlphaQuestion& hasAlpha,
                const MediaLengthQuestion& mediaLength) {
    std::string bytes = readProjectFile(file);
    const std::string name = file.filename().string();

    ProjectDocumentCoding::VideoEditProjectFile doc;
    TimelineState timeline;
    // Every saved number that reading puts right is said, with where it stood.
    coding::ReadAdjustments adjusted;
    std::vector<std::string> cutTexts;
    try {
        doc = ProjectDocumentCoding::decode(bytes, std::chrono::system_clock::now());
        // The file's text is no longer needed, and may be large.
        std::string().swap(bytes);
        ProjectMigrations::migrateRaw(doc.timeline, doc.formatVersion);
        cutTexts = std::move(doc.cutTexts);
        for (std::string& sentence : SavedTextBound::cutTimeline(doc.timeline)) cutTexts.push_back(std::move(sentence));
        timeline = TimelineState::fromJson(doc.timeline);
        // The tree is read: what it held long goes now, not at the end of the load.
        doc.timeline = nullptr;
    } catch (const std::exception&) {
        // The decoder's own words mean nothing to the user.
        throw IOError(localizedFormat("“%@” isn’t a Orvik project file.", name));
    }
    if (doc.formatVersion > kFormatVersion)
        throw IOError(localizedFormat("“%@” was made by a newer version of Orvik.", name));
    // A cue whose end lies before its start stays so: a subtitle file's reader keeps such a
    // cue, so the project took it as it came and opens with it as it was saved.
    // The mirror is split first: telling shared ids apart, or binding to the original's ids,
    // would otherwise give every mirrored cue a fresh id, and the split would then find no
    // mirror and drop them all. The split links each mirrored cue to the first original cue of
    // its id, which is the one that keeps the id below.
    if (timeline.subtitleCompanion && doc.formatVersion < ProjectMigrations::kFirstSplitTranslationVersion)
        timeline.subtitleCompanion->splitMirroredTranslation(timeline.subtitle ? &*timeline.subtitle : nullptr,
                                                             platform::Uuid::random);
    // Before the companion binds to the original's cues, so it binds to the first holder.
    std::vector<std::string> givenIds = DuplicateIdRepair::repair(timeline);

    if (timeline.subtitleCompanion) {
        SubtitleCompanion& companion = *timeline.subtitleCompanion;
        const SubtitleDocumentModel* original = timeline.subtitle ? &*timeline.subtitle : nullptr;
        std::unordered_set<platform::Uuid> originalIDs;
        if (original)
            for (const SubtitleCue& cue : original->cues) originalIDs.insert(cue.id);
        companion.normalize(originalIDs, platform::Uuid::random);
        if (!companion.hasPersistentData()) timeline.subtitleCompanion.reset();
    }
    TimelineLoadRules::assignMissingTextRows(timeline);
    std::vector<std::string> repairs = readAdjustmentSentences(adjusted.list());
    for (std::string& sentence : cutTexts) repairs.push_back(std::move(sentence));
    for (std::string& sentence : givenIds) repairs.push_back(std::move(sentence));
    TimelineLoadRules::sortMainTrackByStart(timeline);
    TimelineLoadRules::assignLaneColors(timeline);

    LoadResult result;
    // Library audio whose file is gone but sits in the library cache.
    for (const EditClip& clip : timeline.allClips()) {
        if (!clip.remoteKey || localFileExists(clip.sourceURL)) continue;
        fs::path cached = AudioLibraryFolder::fileURL(*clip.remoteKey);
        std::string cachedURL = FileURL::fromPath(cached);
        // Only a file the cache fetched for that key.
        if (AudioLibraryFileRecord::ofItemFile(cached, *clip.remoteKey) && cachedURL != clip.sourceURL) {
            timeline.replaceMediaURL(clip.sourceURL, cachedURL);
            result.didRelink = true;
        }
    }

    const fs::path projectFolder = file.parent_path();
    MediaRecordsByPath fileRecords;
    for (const MediaRecord& r : doc.media) fileRecords.try_emplace(r.path, r);
    std::vector<fs::path> roots{projectFolder};
    int budget = kSearchBudget;
    for (const std::string& url : timeline.referencedMediaURLs()) {
        std::optional<fs::path> path = FileURL::toPath(url);
        if (!path) {
            // Not a local file: never looked up, never handed on.
            result.missingMedia.push_back(url);
            continue;
        }
        auto it = fileRecords.find(path->string());
        MediaRecord record = it != fileRecords.end() ? it->second : MediaRecord::make(*path, std::nullopt, nullptr);
        Resolution r = resolve(record, projectFolder, roots, budget);
        if (!r.found) {
            result.missingMedia.push_back(url);
            result.records.insert_or_assign(path->string(), record);
            continue;
        }
        if (r.relocated) {
            timeline.replaceMediaURL(url, FileURL::fromPath(r.path));
            result.didRelink = true;
        }
        result.records.insert_or_assign(r.path.string(), MediaRecord::make(r.path, projectFolder, &record));
        fs::path folder = r.path.parent_path();
        if (std::find(roots.begin(), roots.end(), folder) == roots.end()) roots.push_back(folder);
    }

    // The clips' times are judged once their files are found: a saved media length is held to
    // what the file found plays, and a missing file's saved facts are kept as they are (the
    // export refuses missing media, so they size no export).
    std::unordered_map<std::string, std::optional<double>> probed;
    const std::unordered_set<std::string> missing(result.missingMedia.begin(), result.missingMedia.end());
    SavedTimingRepair::ProbedLength probe;
    if (mediaLength)
        probe = [&](const std::string& url) -> std::optional<double> {
            if (missing.contains(url)) return std::nullopt;
            auto [at, fresh] = probed.try_emplace(url);
            if (fresh)
                if (std::optional<fs::path> path = FileURL::toPath(url)) at->second = mediaLength(*path);
            return at->second;
        };
    for (std::string& sentence : SavedTimingRepair::repair(timeline, probe)) repairs.push_back(std::move(sentence));
    result.repairs = std::move(repairs);

    result.stillsToRegenerate = stillRegenerations(timeline, hasAlpha);
    result.rowHeights = doc.rowHeights.pruned(timeline.laneIDs());
    result.timeline = std::move(timeline);
    return result;
}

}  // namespace tavlen::VideoEditProjectIO
