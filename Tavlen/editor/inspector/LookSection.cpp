/*
 * Shows one filter of the timeline and edits it through the project. look_ is a copy taken when
 * the section was built: it supplies the id, and stands in when the project no longer has that
 * filter. The values on display are read through current(), so a change made elsewhere appears
 * with the next refresh(). The constructor sets neither the name nor the duration, so refresh()
 * must run before the section is of use.
 */
#include "Tavlen/editor/inspector/LookSection.h"
#include "Tavlen/editor/widgets/SymbolLabel.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/edits/LookEdits.h"
#include "Tavlen/editor/inspector/ItemRules.h"
#include "Tavlen/editor/inspector/fields/InspectorSliderRow.h"
#include "Tavlen/media/perf/PerfCounters.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavlen {

LookSection::LookSection(const InspectorContext& context, FilterClip look, QWidget* parent)
    : InspectorSection(parent), context_(context), look_(std::move(look)) {
    setObjectName("LookSection");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);

    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    auto* symbol = new QLabel(this);
    keepSymbol(symbol, "camera.filters", 14, 0.6);  // in the secondary ink
    header->addWidget(symbol);
    auto* title = new QLabel(InspectorWidgets::text("Filter"), this);
    QFont f = title->font();
    f.setWeight(QFont::DemiBold);
    title->setFont(f);
    header->addWidget(title);
    header->addStretch(1);
    column->addLayout(header);
    column->addWidget(InspectorWidgets::divider(this));

    auto* grade = new QVBoxLayout;
    grade->setSpacing(8);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    QLabel* nameTitle = InspectorWidgets::captionLabel("Name", this);
    nameTitle->setFixedWidth(68);
    nameRow->addWidget(nameTitle);
    name_ = new QLabel(this);
    QFont caption = name_->font();
    caption.setPixelSize(11);
    name_->setFont(caption);
    nameRow->addWidget(name_);
    nameRow->addStretch(1);
    grade->addLayout(nameRow);
    // The id is copied into the callbacks, so the strength edit and Delete keep to this filter
    // whatever is selected by then.
    const platform::Uuid id = look_.id;
    // Reading goes through current() each time instead of taking the strength once, since the
    // slider row asks again whenever it is refreshed. Writing names the filter by id, as its
    // position in the list can change.
    NumberBinding binding{[this] { return current().strength; },
                          [this, id](double v) { context_.project.liveSetFilterStrength(id, v); }};
    strength_ = new InspectorSliderRow({"Strength", 0, 1, false, 100, 0, ""}, binding, &context_.project, this);
    grade->addWidget(strength_);
    column->addLayout(grade);
    column->addWidget(InspectorWidgets::divider(this));

    auto* timing = new QVBoxLayout;
    timing->setSpacing(6);
    auto* showsFor = new QHBoxLayout;
    showsFor->addWidget(InspectorWidgets::captionLabel("Shows for", this));
    showsFor->addStretch(1);
    duration_ = InspectorWidgets::digits(this, 60);
    showsFor->addWidget(duration_);
    timing->addLayout(showsFor);
    timing->addWidget(InspectorWidgets::noteLabel(
        "This filter grades every picture under it — text, shapes and subtitles stay untouched.", this));
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    delete_ = InspectorWidgets::button("Delete", "trash", this, true);
    InspectorWidgets::help(delete_, "Remove this filter from the timeline", HelpShortcut::captionOnly("\u232B"));
    actions->addWidget(delete_);
    timing->addLayout(actions);
    column->addLayout(timing);
    connect(delete_, &QPushButton::clicked, this, [this, id] {
        // The removal leaves this widget standing. Until it is taken down, current() no longer
        // finds the id and answers with the copy.
        context_.project.mutate([&](TimelineState& s) { LookEdits::removeFilter(s, id); }, false);
    });
}

// The reference points into the project's filters, or at look_ if the id is not among them. It
// holds only until the state next changes, so use it at once and do not store it. The fallback
// keeps refresh() working for a filter that has just been removed, showing the values it had when
// the section was built.
const FilterClip& LookSection::current() const {
    for (const FilterClip& f : context_.project.state().filters)
        if (f.id == look_.id) return f;
    return look_;
}

void LookSection::refresh() {
    PerfCounters::countBody("LookSection");
    const FilterClip& look = current();
    // The name is looked up on each refresh, so it follows both a new preset and a new interface
    // language. The title and the captions are set in the constructor and do not.
    name_->setText(InspectorWidgets::text(title(look.preset)));
    // The row fetches the strength itself through its binding, which calls current() again.
    strength_->refresh();
    duration_->setText(QString::fromStdString(ItemRules::secondsText(look.duration)));
}

}  // namespace tavlen
