/*
 * Takes a snapshot of one timeline clip and answers from it which stretch of the source to upscale
 * and where the result may go. The project overload of make only gathers the state and the
 * document's folder; the other overload does the work on a plain timeline state. The const methods
 * read the stored fields alone, so later edits to the timeline don't change their answers.
 */
#include "Tavlen/cloud/upscale/UpscalePanelModel.h"

#include "Tavlen/editor/controller/VideoEditProject.h"

#include <QStandardPaths>

#include <algorithm>
#include <cmath>

namespace tavlen {

std::optional<UpscaleUse> UpscalePanelModel::ownUse() const {
    for (const UpscaleUse& use : uses)
        if (use.clipID == clipID) return use;
    return std::nullopt;
}

bool UpscalePanelModel::hasLongerUse() const { return UpscaleUse::longer(clipID, uses).has_value(); }

UpscaleRangeChoice UpscalePanelModel::defaultRangeChoice() const {
    return hasLongerUse() ? UpscaleRangeChoice::longestUse : UpscaleRangeChoice::thisClip;
}

UpscaleRange UpscalePanelModel::range(UpscaleRangeChoice choice, const std::optional<UpscaleTier>& tier) const {
    // No tier and a tier without a length limit both reach the range as "no limit".
    return UpscaleRange::make(choice, clipID, uses, originalInfo.duration, originalInfo.frameRate,
                              tier ? tier->maxSourceSeconds : std::nullopt);
}

std::vector<std::filesystem::path> UpscalePanelModel::fallbackFoldersFor(
    const std::optional<std::filesystem::path>& documentFolder) {
    std::vector<std::filesystem::path> folders;
    if (documentFolder && !documentFolder->empty()) folders.push_back(*documentFolder);
    const QStringList downloads = QStandardPaths::standardLocations(QStandardPaths::DownloadLocation);
    if (!downloads.isEmpty() && !downloads.first().isEmpty())
        folders.emplace_back(downloads.first().toStdString());
    return folders;
}

std::optional<UpscalePanelModel> UpscalePanelModel::make(const TimelineState& state, const platform::Uuid& clipID,
                                                         const std::optional<std::filesystem::path>& documentFolder) {
    const EditClip* clip = state.clip(clipID);
    if (!clip || clip->isAudioOnly || clip->isStillImage()) return std::nullopt;
    // An upscaled clip is upscaled again from its first original.
    std::optional<MediaInfo> originalInfo = clip->info.optional();
    // The facts in the upscale record win over the clip's own, to match originalURL, which also
    // comes from the record when there is one. A record without facts falls back to the clip's.
    if (clip->upscale && clip->upscale->originalInfo) originalInfo = clip->upscale->originalInfo;
    if (!originalInfo) return std::nullopt;

    UpscalePanelModel model;
    model.clipID = clipID;
    model.clipName = clip->mediaName();
    model.originalURL = clip->upscale ? clip->upscale->originalURL : clip->sourceURL.get();
    model.originalInfo = *originalInfo;
    // Needs originalURL set above, because the uses are looked up by it.
    model.uses = UpscaleUse::uses(model.originalURL, state);
    const PixelSize canvas = state.canvasSize();
    // A 1920 by 1080 canvas gives 1080; a negative side gives 0.
    model.canvasShortSide = std::max(0, std::min(canvas.width, canvas.height));
    model.fallbackFolders = fallbackFoldersFor(documentFolder);
    return model;
}

std::optional<UpscalePanelModel> UpscalePanelModel::make(const VideoEditProject& project, const platform::Uuid& clipID) {
    std::optional<std::filesystem::path> folder;
    if (project.documentURL()) folder = project.documentURL()->parent_path();
    return make(project.state(), clipID, folder);
}

}  // namespace tavlen
