#pragma once
// The cloud side of the inspector's upscale section: status views of the application's upscale
// jobs and the upscale panel sheet, made on the one job list and spend store. Main thread.
#include "Tavlen/editor/inspector/UpscaleInspectorHost.h"

#include <QPointer>

#include <functional>
#include <memory>
#include <string>

namespace tavlen {

class PellamSpendStore;
class UpscaleJobList;
class UpscaleOffers;
class UpscalePanel;

class UpscaleInspectorHosting final : public UpscaleInspectorHost {
    Q_OBJECT
public:
    // The project's short id ("p1") for a job's owner.
    using ShortID = std::function<std::string(const VideoEditProject&)>;
    // The offers a new panel asks; unset: the standard client's.
    using MakeOffers = std::function<std::unique_ptr<UpscaleOffers>()>;

    // `list` and `spend` outlive the host.
    UpscaleInspectorHosting(UpscaleJobList& list, PellamSpendStore& spend, ShortID shortID,
                            MakeOffers makeOffers = {}, QObject* parent = nullptr);

    QWidget* makeJobStatus(const std::string& originalURL, QWidget* parent) override;
    // While the sheet is open the editor's upscale activity names the clip as the panel's target.
    void openPanel(VideoEditProject& project, const platform::Uuid& clipID, QWidget* window) override;

    // The sheet open now, if any.
    UpscalePanel* panel() const;

private:
    UpscaleJobList& list_;
    PellamSpendStore& spend_;
    ShortID shortID_;
    MakeOffers makeOffers_;
    QPointer<UpscalePanel> panel_;
};

}  // namespace tavlen
