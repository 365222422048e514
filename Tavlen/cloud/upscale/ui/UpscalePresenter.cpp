#include "Tavlen/cloud/upscale/ui/UpscalePresenter.h"

#include "Tavlen/cloud/upscale/UpscaleJobList.h"
#include "Tavlen/cloud/upscale/UpscaleOffers.h"
#include "Tavlen/cloud/upscale/UpscalePanelModel.h"
#include "Tavlen/cloud/upscale/ui/CompareWindow.h"
#include "Tavlen/cloud/upscale/ui/UpscalePanel.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/media/perf/PerfCounters.h"

#include <QWidget>

#include <utility>

namespace tavlen {

UpscalePresenter::UpscalePresenter(VideoEditProject& project, UpscaleJobList& list, PellamSpendStore& spend,
                                   ShortID shortID, MakeOffers makeOffers, QWidget* host, ClipIsOpen clipIsOpen)
    : QObject(host), project_(project), list_(list), spend_(spend), shortID_(std::move(shortID)),
      makeOffers_(std::move(makeOffers)), clipIsOpen_(std::move(clipIsOpen)), host_(host) {
    UpscaleActivity& activity = list_.activity();
    connect(&activity, &UpscaleActivity::panelChanged, this, &UpscalePresenter::evaluate);
    connect(&activity, &UpscaleActivity::compareChanged, this, &UpscalePresenter::evaluate);
    // The clip test reads the timeline, the job test the document generation.
    connect(&project_, &VideoEditProject::stateChanged, this, [this] {
        if (panel_ || compare_ || list_.activity().panel() || list_.activity().compare()) evaluate();
    });
    connect(&project_, &VideoEditProject::documentGenerationReplaced, this, &UpscalePresenter::evaluate);
    evaluate();
}

UpscalePresenter::~UpscalePresenter() {
    // The window goes with its inspector: its sheets go too, and the targets stay as they are.
    panelShown_.reset();
    compareShown_.reset();
    delete panel_.data();
    delete compare_.data();
}

UpscalePanel* UpscalePresenter::panel() const { return panel_; }

UpscaleCompareView* UpscalePresenter::compare() const { return compare_; }

bool UpscalePresenter::hasClip(const platform::Uuid& clip) const { return project_.state().clip(clip) != nullptr; }

std::optional<UpscalePanelTarget> UpscalePresenter::panelTarget() const {
    const auto& target = list_.activity().panel();
    if (!target || !hasClip(target->id)) return std::nullopt;
    return target;
}

std::optional<UpscaleCompareTarget> UpscalePresenter::compareTarget() const {
    const auto& target = list_.activity().compare();
    if (!target) return std::nullopt;
    if (target->kind == UpscaleCompareTarget::Kind::clip) {
        if (!hasClip(target->id)) return std::nullopt;
        return target;
    }
    const std::shared_ptr<UpscaleJob> job = list_.job(target->id);
    if (!job || job->owner.generation != project_.documentGeneration()) return std::nullopt;
    return target;
}

QWidget* UpscalePresenter::window() const { return host_ ? host_->window() : nullptr; }

void UpscalePresenter::evaluate() {
    // A sheet closing or a target cleared while this runs asks for one more round, not a nested one.
    if (evaluating_) {
        again_ = true;
        return;
    }
    evaluating_ = true;
    do {
        again_ = false;
        PerfCounters::countBody("UpscalePresenter");
        const std::optional<UpscalePanelTarget> panel = panelTarget();
        // A deleted clip's target opens no sheet and is not left waiting for the clip's return.
        if (const auto& target = list_.activity().panel(); target && !panel && clipIsOpen_ && !clipIsOpen_(target->id)) {
            list_.activity().setPanel(std::nullopt);
        }
        if (panel != panelShown_) {
            closePanel();
            if (panel) showPanel(*panel);
        }
        const std::optional<UpscaleCompareTarget> compare = compareTarget();
        if (compare != compareShown_) {
            closeCompare();
            if (compare) showCompare(*compare);
        }
    } while (again_);
    evaluating_ = false;
}

void UpscalePresenter::showPanel(const UpscalePanelTarget& target) {
    std::optional<UpscalePanelModel> model = UpscalePanelModel::make(project_, target.id);
    if (!model) {
        // Audio only, a still image or without media facts: the sheet closes as it opens.
        list_.activity().setPanel(std::nullopt);
        return;
    }
    UpscalePanel::Setup setup = UpscalePanel::Setup::opening(std::move(*model), shortID_ ? shortID_(project_) : std::string());
    if (makeOffers_) setup.offers = makeOffers_();
    auto* sheet = new UpscalePanel(project_, list_, spend_, std::move(setup), window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    panel_ = sheet;
    panelShown_ = target;
    connect(sheet, &QDialog::finished, this, [this, sheet, target] {
        // Closed by the user or by its own Upscale: the target goes with it. Closed here, the
        // target has already moved on.
        if (panel_ != sheet) return;
        panel_ = nullptr;
        panelShown_.reset();
        UpscaleActivity& activity = list_.activity();
        if (activity.panel() == target) activity.setPanel(std::nullopt);
    });
    sheet->open();
}

void UpscalePresenter::showCompare(const UpscaleCompareTarget& target) {
    auto* sheet = new UpscaleCompareView(project_, target, &list_, window());
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    compare_ = sheet;
    compareShown_ = target;
    // The window clears its own target when it is closed by hand or by a decision.
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (compare_ != sheet) return;
        compare_ = nullptr;
        compareShown_.reset();
    });
    sheet->open();
}

void UpscalePresenter::closePanel() {
    UpscalePanel* sheet = panel_;
    const std::optional<UpscalePanelTarget> shown = std::exchange(panelShown_, std::nullopt);
    panel_ = nullptr;
    if (!sheet) return;
    sheet->reject();
    // Its clip left the timeline: the target goes with the sheet, as the compare window's does.
    UpscaleActivity& activity = list_.activity();
    if (shown && activity.panel() == shown) activity.setPanel(std::nullopt);
}

void UpscalePresenter::closeCompare() {
    UpscaleCompareView* sheet = compare_;
    compare_ = nullptr;
    compareShown_.reset();
    if (sheet) sheet->closeCompare();
}

}  // namespace tavlen
