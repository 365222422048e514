#include "Tavlen/cloud/upscale/ui/UpscaleInspectorHosting.h"

#include "Tavlen/cloud/upscale/UpscaleJobList.h"
#include "Tavlen/cloud/upscale/UpscaleOffers.h"
#include "Tavlen/cloud/upscale/UpscalePanelModel.h"
#include "Tavlen/cloud/upscale/ui/UpscaleJobStatusView.h"
#include "Tavlen/cloud/upscale/ui/UpscalePanel.h"
#include "Tavlen/editor/workspace/UpscaleActivity.h"

namespace tavlen {

UpscaleInspectorHosting::UpscaleInspectorHosting(UpscaleJobList& list, PellamSpendStore& spend, ShortID shortID,
                                                 MakeOffers makeOffers, QObject* parent)
    : UpscaleInspectorHost(parent), list_(list), spend_(spend), shortID_(std::move(shortID)),
      makeOffers_(std::move(makeOffers)) {
    connect(&list_, &UpscaleJobList::jobsChanged, this, &UpscaleInspectorHost::jobsChanged);
}

QWidget* UpscaleInspectorHosting::makeJobStatus(const std::string& originalURL, QWidget* parent) {
    const std::shared_ptr<UpscaleJob> job = list_.job(originalURL);
    if (!job) return nullptr;
    return new UpscaleJobStatusView(list_, job, parent);
}

void UpscaleInspectorHosting::openPanel(VideoEditProject& project, const platform::Uuid& clipID, QWidget* window) {
    UpscaleActivity& activity = list_.activity();
    std::optional<UpscalePanelModel> model = UpscalePanelModel::make(project, clipID);
    if (!model) {
        // Gone, audio only, a still image or without media facts: no sheet, and no target left.
        activity.setPanel(std::nullopt);
        return;
    }
    if (panel_) panel_->reject();
    UpscalePanel::Setup setup = UpscalePanel::Setup::opening(std::move(*model), shortID_ ? shortID_(project) : std::string());
    if (makeOffers_) setup.offers = makeOffers_();
    auto* panel = new UpscalePanel(project, list_, spend_, std::move(setup), window);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel_ = panel;
    activity.setPanel(UpscalePanelTarget{clipID});
    connect(panel, &QDialog::finished, this, [this, panel, clipID] {
        if (panel_ == panel) panel_ = nullptr;
        UpscaleActivity& a = list_.activity();
        if (a.panel() && a.panel()->id == clipID) a.setPanel(std::nullopt);
    });
    panel->open();
}

UpscalePanel* UpscaleInspectorHosting::panel() const { return panel_; }

}  // namespace tavlen
