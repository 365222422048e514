#pragma once
// Turns the application-wide upscale targets into sheets over one project's window: the upscale
// panel while the activity names a clip of this project, the compare window while it names a
// clip of this project or a job this project owns. With several projects open each presenter
// shows only its own, so a sheet opens on the right window. It keeps nothing of its own: a sheet
// opens when its target turns to this project's, closes when it turns empty or elsewhere (or its
// clip leaves the timeline), and closing one by hand clears its target. Main thread only.
#include "Tavlen/editor/workspace/UpscaleActivity.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace tavlen {

class PellamSpendStore;
class UpscaleCompareView;
class UpscaleJobList;
class UpscaleOffers;
class UpscalePanel;
class VideoEditProject;

class UpscalePresenter final : public QObject {
    Q_OBJECT
public:
    // The project's short id ("p1") for a job's owner.
    using ShortID = std::function<std::string(const VideoEditProject&)>;
    // The offers a new panel asks; unset: the standard client's.
    using MakeOffers = std::function<std::unique_ptr<UpscaleOffers>()>;
    // Whether any open project's timeline has the clip. A panel target naming a clip none has
    // (deleted before its panel opened) is emptied, so it cannot open the panel unasked when an
    // undo brings the clip back; unset, such a target is left for whoever has it.
    using ClipIsOpen = std::function<bool(const platform::Uuid&)>;

    // Sheets open over `host`'s window; `project`, `list` and `spend` outlive the presenter, which
    // goes with `host` (the inspector) and closes its sheets then.
    UpscalePresenter(VideoEditProject& project, UpscaleJobList& list, PellamSpendStore& spend, ShortID shortID,
                     MakeOffers makeOffers, QWidget* host, ClipIsOpen clipIsOpen = {});
    ~UpscalePresenter() override;

    // The targets as this project's window sees them: empty when there is none or it is another
    // project's.
    std::optional<UpscalePanelTarget> panelTarget() const;
    std::optional<UpscaleCompareTarget> compareTarget() const;

    // The sheets open now, if any.
    UpscalePanel* panel() const;
    UpscaleCompareView* compare() const;

    // Opens, replaces or closes the sheets after the targets or the timeline changed.
    void evaluate();

private:
    bool hasClip(const platform::Uuid& clip) const;
    void showPanel(const UpscalePanelTarget& target);
    void showCompare(const UpscaleCompareTarget& target);
    void closePanel();
    void closeCompare();
    QWidget* window() const;

    VideoEditProject& project_;
    UpscaleJobList& list_;
    PellamSpendStore& spend_;
    ShortID shortID_;
    MakeOffers makeOffers_;
    ClipIsOpen clipIsOpen_;
    QPointer<QWidget> host_;
    QPointer<UpscalePanel> panel_;
    std::optional<UpscalePanelTarget> panelShown_;
    QPointer<UpscaleCompareView> compare_;
    std::optional<UpscaleCompareTarget> compareShown_;
    bool evaluating_ = false;
    bool again_ = false;
};

}  // namespace tavlen
