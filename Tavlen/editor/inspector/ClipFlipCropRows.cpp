/*
 * Shows and edits the flips and the crop of one clip. Flip buttons and the crop menu write through
 * project commands as soon as they are clicked, while scrubbing an edge field runs inside a live
 * edit. Writes find their clip by id, so they work from the project state and not from this
 * widget's copy. refresh() carries the state back into the buttons, the menu text and the field
 * limits.
 */
#include "Tavlen/editor/inspector/ClipFlipCropRows.h"

#include "Tavlen/editor/controller/ProjectClipCommands.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/edits/ClipTransformEdits.h"
#include "Tavlen/editor/inspector/InspectorWidgets.h"
#include "Tavlen/editor/inspector/TransformRules.h"
#include "Tavlen/editor/inspector/fields/InspectorScrubbableNumberField.h"
#include "Tavlen/editor/toolbar/SymbolIcon.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavlen {

namespace {
// The order is relied on elsewhere: an entry's index gives its place in the grid, its slot in
// edges_ and the number edgeField() takes. Reordering the entries moves all three.
constexpr std::array<std::pair<ClipCrop::Edge, const char*>, 4> kEdges{
    std::pair{ClipCrop::Edge::leading, "Left"}, std::pair{ClipCrop::Edge::trailing, "Right"},
    std::pair{ClipCrop::Edge::top, "Top"}, std::pair{ClipCrop::Edge::bottom, "Bottom"}};

QToolButton* toggle(std::string_view symbol, std::string_view help, QWidget* parent) {
    QToolButton* b = InspectorWidgets::symbolButton(symbol, parent);
    b->setCheckable(true);
    InspectorWidgets::help(b, help);
    return b;
}

// The checked toggle's ground in the current theme's tint; set again only when it changes, as a
// new style sheet lays the button out again.
void tintToggle(QToolButton* b) {
    // HexArgb names put the alpha first, so an opaque tint such as #ff3366cc becomes #553366cc,
    // about a third as strong. A tint that already has another alpha is left as it is.
    const QString sheet = QStringLiteral("QToolButton:checked { background: %1; border-radius: 4px; }")
                              .arg(InspectorWidgets::tint().name(QColor::HexArgb).replace("#ff", "#55"));
    if (b->styleSheet() != sheet) b->setStyleSheet(sheet);
}
}  // namespace

ClipFlipCropRows::ClipFlipCropRows(const InspectorContext& context, EditClip clip, QWidget* parent)
    : QWidget(parent), context_(context), clip_(std::move(clip)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(7);

    QHBoxLayout* flips = InspectorWidgets::rowForm("Flip", this, column);
    flipH_ = toggle("arrow.left.and.right", "Flip horizontally", this);
    flipV_ = toggle("arrow.up.and.down", "Flip vertically", this);
    flipReset_ = InspectorWidgets::symbolButton("arrow.counterclockwise", this);
    InspectorWidgets::help(flipReset_, "Reset");
    flips->addWidget(flipH_);
    flips->addWidget(flipV_);
    flips->addWidget(flipReset_);
    const platform::Uuid id = clip_.id;
    // A checkable button has already switched when clicked is sent, so `on` is the new state. The
    // axis passed as nullopt is the one this button does not change. The setChecked calls in
    // refresh() do not send clicked, so showing the state never writes it back.
    connect(flipH_, &QToolButton::clicked, this,
            [this, id](bool on) { ProjectClipCommands::setFlips(context_.project, id, on, std::nullopt); });
    connect(flipV_, &QToolButton::clicked, this,
            [this, id](bool on) { ProjectClipCommands::setFlips(context_.project, id, std::nullopt, on); });
    connect(flipReset_, &QToolButton::clicked, this,
            [this, id] { ProjectClipCommands::setFlips(context_.project, id, false, false); });

    QHBoxLayout* crop = InspectorWidgets::rowForm("Crop", this, column);
    cropMenu_ = new QToolButton(this);
    cropMenu_->setAutoRaise(true);
    cropMenu_->setPopupMode(QToolButton::InstantPopup);
    QFont captionFont = cropMenu_->font();
    captionFont.setPixelSize(11);
    cropMenu_->setFont(captionFont);
    auto* menu = new QMenu(cropMenu_);
    // "None" takes item 0, which moves the presets up by one: the preset at index 0 is item 1.
    // chooseCrop() subtracts that one again.
    menu->addAction(InspectorWidgets::text("None"), this, [this] { chooseCrop(0); });
    for (std::size_t i = 0; i < TransformRules::kCropPresets.size(); ++i) {
        const std::string_view title = TransformRules::kCropPresets[i].title;
        // The title is a string_view, which need not end in a null character, so its size is
        // passed along.
        menu->addAction(QString::fromUtf8(title.data(), static_cast<int>(title.size())), this,
                        [this, i] { chooseCrop(static_cast<int>(i) + 1); });
    }
    cropMenu_->setMenu(menu);
    cropReset_ = InspectorWidgets::symbolButton("arrow.counterclockwise", this);
    InspectorWidgets::help(cropReset_, "Reset");
    crop->addWidget(cropMenu_);
    crop->addWidget(cropReset_);
    connect(cropReset_, &QToolButton::clicked, this, [this] { chooseCrop(0); });

    // Two pairs of edges, left and right above top and bottom, so the four fit the column in
    // every language; each field says it counts percent of the picture.
    auto* edgeRows = new QGridLayout;
    edgeRows->setHorizontalSpacing(2);
    edgeRows->setVerticalSpacing(4);
    for (std::size_t i = 0; i < kEdges.size(); ++i) {
        const ClipCrop::Edge edge = kEdges[i].first;
        // Each edge takes three columns, for label, field and percent sign, and a fourth is left
        // as the gap between the pairs. Bottom, at index 3, lands in row 1 with its label in
        // column 4, its field in 5 and its sign in 6.
        const int gridRow = static_cast<int>(i / 2), gridColumn = static_cast<int>(i % 2) * 4;
        QLabel* label = InspectorWidgets::noteLabel(kEdges[i].second, this);
        label->setWordWrap(false);
        edgeRows->addWidget(label, gridRow, gridColumn);
        // The crop holds fractions and the field shows percent, so an edge of 0.25 reads as 25.
        // The setter passes the percent on undivided to cropWithEdge.
        NumberBinding binding{
            [this, edge] { return TransformRules::shownCrop(current()).value(edge) * 100; },
            [this, id, edge](double v) {
                // The clip is looked up when the value is written, so the other three edges come
                // from the crop as it is then. A clip that is gone gives a default crop as the
                // base.
                const EditClip* c = context_.project.state().clip(id);
                const ClipCrop base = c ? TransformRules::shownCrop(*c) : ClipCrop{};
                ProjectClipCommands::setCrop(context_.project, id, TransformRules::cropWithEdge(base, edge, v));
            }};
        auto* field = new InspectorScrubbableNumberField(binding, 0, 100, 0, 36, this);
        field->onScrubBegin = [this] { context_.project.beginLiveEdit(); };
        field->onScrubChanged = [this, id, edge](double v) {
            context_.project.liveEdit([&](TimelineState& s) {
                // The base is the crop the clip had when the scrub began: none stays none.
                const EditClip* c = s.clip(id);
                const ClipCrop base = c ? TransformRules::shownCrop(*c) : ClipCrop{};
                ClipTransformEdits::liveCropChange(id, TransformRules::cropWithEdge(base, edge, v))(s);
            });
        };
        field->onScrubEnd = [this] { context_.project.endLiveEdit(true); };
        field->onScrubCancel = [this] { context_.project.cancelLiveEdit(); };
        edgeRows->addWidget(field, gridRow, gridColumn + 1);
        edgeRows->addWidget(InspectorWidgets::noteLabel("%", this), gridRow, gridColumn + 2);
        edges_[i] = field;
    }
    // Column 3 is the gap between the two pairs. Column 7 holds nothing and takes all the spare
    // width, which keeps the fields packed to the left.
    edgeRows->setColumnMinimumWidth(3, 8);
    edgeRows->setColumnStretch(7, 1);
    column->addLayout(edgeRows);
}

// Points into the project state while the clip is there, otherwise to the copy from the last
// refresh that found it. Do not hold the reference across an edit.
const EditClip& ClipFlipCropRows::current() const {
    const EditClip* c = context_.project.state().clip(clip_.id);
    return c ? *c : clip_;
}

// The item must be 0 or a valid preset number, as the index is not checked: item 3 reads the
// preset at index 2. Item 0 removes the crop and needs nothing from the clip's media.
void ClipFlipCropRows::chooseCrop(int item) {
    VideoEditProject& project = context_.project;
    if (item == 0) {
        ProjectClipCommands::setCrop(project, clip_.id, std::nullopt);
        return;
    }
    const EditClip& c = current();
    // A centred crop of a given ratio depends on the picture's size, which is known only through
    // info. refresh() disables the menu in the same case.
    if (!c.info) return;
    const double ratio = TransformRules::kCropPresets[static_cast<std::size_t>(item - 1)].ratio;
    ProjectClipCommands::setCrop(project, clip_.id, TransformRules::presetCrop(ratio, c.info->displaySize));
}

// Updates the stored copy first, since everything below reads through current().
void ClipFlipCropRows::refresh() {
    // The copy follows the state, so it is the clip as it is whenever the state loses it.
    if (const EditClip* now = context_.project.state().clip(clip_.id)) clip_ = *now;
    const EditClip& c = current();
    // The theme may have changed since the rows were built: the toggles take its tint now.
    tintToggle(flipH_);
    tintToggle(flipV_);
    flipH_->setChecked(c.flippedHorizontally);
    flipV_->setChecked(c.flippedVertically);
    flipReset_->setEnabled(c.flippedHorizontally || c.flippedVertically);
    // A clip may carry a crop that does not count as one, so this asks meaningfulCrop and not
    // merely whether a crop is set. The menu text has two states only: a crop made from a preset
    // also reads "Custom".
    const bool cropped = ClipTransformEdits::meaningfulCrop(c.crop).has_value();
    cropMenu_->setText(InspectorWidgets::text(cropped ? "Custom" : "None"));
    cropMenu_->setEnabled(c.info.has_value());
    cropReset_->setEnabled(cropped);
    const ClipCrop shown = TransformRules::shownCrop(c);
    for (std::size_t i = 0; i < kEdges.size(); ++i) {
        // The upper limit is worked out from the whole crop, so all four are set again whenever
        // one edge may have changed. The range comes before the field's refresh, so the new value
        // meets its new limit.
        edges_[i]->setRange(0, TransformRules::edgeUpperPercent(shown, kEdges[i].first));
        edges_[i]->refresh();
    }
}

}  // namespace tavlen
