/*
 * Joins a scrubbable number field and its unit label, and ties a scrub to one live edit of the
 * project. Beginning a scrub opens the edit, each change goes to the owner's callback, and the end
 * or a cancel closes it. The project may be null: the callback still runs, but no edit is opened
 * and the owner has to call refresh() itself.
 */
#include "Tavlen/editor/inspector/fields/InspectorDurationField.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/inspector/fields/InspectorScrubbableNumberField.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/editor/widgets/ToneInk.h"

#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

namespace tavlen {

InspectorDurationField::InspectorDurationField(NumberBinding value, std::function<void(double)> onLiveChange,
                                               VideoEditProject* project, QWidget* parent)
    : QWidget(parent), onLiveChange_(std::move(onLiveChange)), project_(project),
      field_(new InspectorScrubbableNumberField(std::move(value), minimum, maximum, 1, 54, this)),
      unit_(new QLabel("s", this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(field_, 0, Qt::AlignVCenter);
    QFont f = unit_->font();
    f.setPixelSize(10);
    unit_->setFont(f);
    keepSecondaryInk(unit_, 0.6);
    row->addWidget(unit_, 0, Qt::AlignVCenter);
    row->addStretch(1);

    field_->onScrubBegin = [this] {
        if (project_) project_->beginLiveEdit();
    };
    field_->onScrubChanged = [this](double v) {
        // A scrub value of 0.05 reaches the owner as 0.2, so no duration becomes zero or negative.
        if (onLiveChange_) onLiveChange_(std::max(v, minimum));
    };
    field_->onScrubEnd = [this] {
        if (project_) project_->endLiveEdit(false);
    };
    field_->onScrubCancel = [this] {
        // Cancelling takes the place of ending, so each scrub closes its edit by one of the two.
        if (project_) project_->cancelLiveEdit();
    };
    if (project_) connect(project_, &VideoEditProject::stateChanged, this, [this] { refresh(); });
}

void InspectorDurationField::refresh() {
    PerfCounters::countBody("InspectorDurationField");
    field_->refresh();
}

}  // namespace tavlen
