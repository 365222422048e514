/*
 * Builds the controls for a text's fill, outline, shadow and backdrop and keeps them in step with
 * the overlay. A control reads the overlay through parts_.current() and writes it back as a commit
 * or, for the sliders, as live steps. The callbacks change only the overlay: it takes a call to
 * refresh() to bring check marks, visible boxes, wells and rows in line again. The constructor
 * doesn't make that call, so the owner has to before the section shows the right state. Rows and
 * wells of an absent part are hidden, not destroyed, so their getters need an answer even then.
 */
#include "Tavlen/editor/inspector/TextStyleSection.h"

#include "Tavlen/editor/inspector/InspectorColorWell.h"
#include "Tavlen/editor/inspector/InspectorWidgets.h"
#include "Tavlen/editor/inspector/ItemRules.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace tavlen {

namespace {
using FillGradient = TextFill::Gradient;

// Hands the new layout back through the reference for the caller to fill, while the parent owns
// the box. The cast gives both branches of the conditional a common pointer type.
QWidget* textStyleBox(QWidget* parent, QBoxLayout*& layout, bool row) {
    auto* box = new QWidget(parent);
    layout = row ? static_cast<QBoxLayout*>(new QHBoxLayout(box)) : new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(row ? 8 : 6);
    return box;
}

// The slider rows of an optional part read the part the overlay had when the section was
// built once it is gone, and write only while the part is there.
template <typename Part>
InspectorSliderRow* textPartRow(const TextSectionParts& parts, InspectorSliderRow::Config config,
                            std::optional<Part> TextStyle::*member, double Part::*field, QWidget* parent) {
    // Captured by value for the getter. Built with an outline 6 wide, the row still reads 6 after
    // the outline is switched off; built without one, it reads the width of a default TextStroke.
    const std::optional<Part> builtPart = parts.built().style.*member;
    return parts.sliderRow(
        std::move(config),
        [member, field, builtPart](const TextOverlay& t) {
            const std::optional<Part>& p = t.style.*member;
            if (p) return (*p).*field;
            return builtPart ? (*builtPart).*field : Part{}.*field;
        },
        [member, field](TextOverlay& t, double v) {
            if (std::optional<Part>& p = t.style.*member) (*p).*field = v;
        },
        parent);
}
}  // namespace

// Only a reference to the parts is kept, so the object passed in has to outlive the callbacks set
// up here.
TextStyleSection::TextStyleSection(const TextSectionParts& parts, QWidget* parent) : QWidget(parent), parts_(parts) {
    setObjectName("TextStyleSection");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    // Fill.
    auto* fill = new QVBoxLayout;
    fill->setSpacing(6);
    auto* fillRow = new QHBoxLayout;
    fillRow->setSpacing(8);
    fillRow->addWidget(InspectorWidgets::captionLabel("Fill", this));
    fillRow->addStretch(1);
    // Two segments side by side, one of them down: both choices stay in sight. A name longer
    // than its half of the 140 points is cut short with an ellipsis and read out whole.
    constexpr int kFillPickerWidth = 140;
    auto* segments = new QWidget(this);
    segments->setFixedWidth(kFillPickerWidth);
    auto* segmentRow = new QHBoxLayout(segments);
    segmentRow->setContentsMargins(0, 0, 0, 0);
    segmentRow->setSpacing(0);
    auto* fillKind = new QButtonGroup(segments);
    // Checking one segment releases the other, which is why refresh() checks just the one that
    // applies.
    fillKind->setExclusive(true);
    const char* fillKinds[2] = {"Solid", "Gradient"};
    for (int i = 0; i < 2; ++i) {
        auto* b = new QToolButton(segments);
        b->setCheckable(true);
        const QString name = InspectorWidgets::text(fillKinds[i]);
        b->setText(name);
        b->setAccessibleName(name);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setFixedWidth(kFillPickerWidth / 2);
        // What the button needs besides its text is its size hint less the text's width. With a
        // hint of 86 and a name 66 wide that is 20, so 70 - 20 leaves 50 for the text. This has to
        // be measured before the text is shortened.
        const int room = kFillPickerWidth / 2 - (b->sizeHint().width() - b->fontMetrics().horizontalAdvance(name));
        if (b->sizeHint().width() > kFillPickerWidth / 2)
            b->setText(b->fontMetrics().elidedText(name, Qt::ElideRight, std::max(room, 0)));
        fillKind->addButton(b, i);
        segmentRow->addWidget(b);
        fillSegments_[static_cast<std::size_t>(i)] = b;
    }
    fillRow->addWidget(segments);
    fill->addLayout(fillRow);
    // idClicked comes from clicks and not from setChecked(). A click on the segment that is
    // already down arrives too, so switchedFill() can be given a fill that is already of the
    // chosen kind.
    connect(fillKind, &QButtonGroup::idClicked, this, [this](int index) {
        if (refreshing_) return;
        parts_.commit([&](TextOverlay& t) { t.style.fill = ItemRules::switchedFill(t.style.fill, index == 1); });
    });
    QBoxLayout* solidLayout = nullptr;
    solidBox_ = textStyleBox(this, solidLayout, true);
    // refresh() reads this well while a gradient is set as well, so the getter has to accept
    // either kind of fill. A pick replaces the whole fill, angle and second colour included.
    solid_ = well([](const TextOverlay& t) { return ItemRules::firstColor(t.style.fill); },
                  [](TextOverlay& t, SubtitleColor c) { t.style.fill = TextFill::solid(c); });
    solidLayout->addWidget(solid_);
    solidLayout->addStretch(1);
    fill->addWidget(solidBox_);
    QBoxLayout* gradientLayout = nullptr;
    gradientBox_ = textStyleBox(this, gradientLayout, true);
    // A section built on a solid red fill yields red to white at 90 degrees here; one built on a
    // gradient yields that gradient.
    auto builtGradient = [this] {
        const auto* g = std::get_if<FillGradient>(&parts_.built().style.fill.value);
        return g ? *g : FillGradient{ItemRules::firstColor(parts_.built().style.fill), SubtitleColor::white, 90};
    };
    // A gradient well keeps the other colour and the angle the gradient has as the section
    // shows it now: the section stays while the text stays selected, so the copy it was made
    // from would undo every colour and angle set since. Only a fill that is no gradient any
    // more falls back to that copy.
    auto shownGradient = [builtGradient](const TextOverlay& t) {
        const auto* g = std::get_if<FillGradient>(&t.style.fill.value);
        return g ? *g : builtGradient();
    };
    // With red to blue at 45 degrees, picking green gives green to blue at 45.
    from_ = well([](const TextOverlay& t) { return ItemRules::firstColor(t.style.fill); },
                 [shownGradient](TextOverlay& t, SubtitleColor c) {
                     const FillGradient g = shownGradient(t);
                     t.style.fill = TextFill::gradient(c, g.to, g.angleDegrees);
                 });
    to_ = well(
        [](const TextOverlay& t) {
            const auto* g = std::get_if<FillGradient>(&t.style.fill.value);
            return g ? g->to : SubtitleColor::white;
        },
        [shownGradient](TextOverlay& t, SubtitleColor c) {
            const FillGradient g = shownGradient(t);
            t.style.fill = TextFill::gradient(g.from, c, g.angleDegrees);
        });
    gradientLayout->addWidget(from_);
    gradientLayout->addWidget(to_);
    // Read once, as the built copy doesn't change. The row shows this angle while the fill is
    // solid, and a slider step that arrives then changes nothing, because the setter writes only
    // into an existing gradient.
    const double builtAngle = builtGradient().angleDegrees;
    angle_ = parts_.sliderRow(
        {"Angle", 0, 360, false, 1, 0, "°"},
        [builtAngle](const TextOverlay& t) {
            const auto* g = std::get_if<FillGradient>(&t.style.fill.value);
            return g ? g->angleDegrees : builtAngle;
        },
        [](TextOverlay& t, double v) {
            if (auto* g = std::get_if<FillGradient>(&t.style.fill.value)) g->angleDegrees = v;
        },
        gradientBox_);
    gradientLayout->addWidget(angle_, 1);
    fill->addWidget(gradientBox_);
    column->addLayout(fill);

    // Outline.
    auto* outline = new QVBoxLayout;
    outline->setSpacing(6);
    outline_ = toggle("Outline", "Draw an outline around the letters");
    // toggled fires for setChecked() as well as for a click. Without the guard, refresh() ticking
    // the box after an undo would commit a default stroke over the one just brought back.
    connect(outline_, &QCheckBox::toggled, this, [this](bool on) {
        if (refreshing_) return;
        parts_.commit([&](TextOverlay& t) {
            // Switching off drops the stroke with its colour and width, so switching on again
            // starts from the default and not from the earlier values.
            t.style.stroke = on ? std::optional(TextStroke::defaultValue()) : std::nullopt;
        });
    });
    outline->addWidget(outline_);
    QBoxLayout* outlineLayout = nullptr;
    outlineBox_ = textStyleBox(this, outlineLayout, true);
    outlineWell_ = well([](const TextOverlay& t) { return t.style.stroke ? t.style.stroke->color : SubtitleColor::black; },
                        [](TextOverlay& t, SubtitleColor c) {
                            if (t.style.stroke) t.style.stroke->color = c;
                        });
    outlineLayout->addWidget(outlineWell_);
    // The range starts at 0.5, so taking the outline away is left to the switch.
    outlineWidth_ = textPartRow<TextStroke>(parts_, {"Width", 0.5, 24, false, 1, 1, ""}, &TextStyle::stroke,
                                        &TextStroke::width, outlineBox_);
    outlineLayout->addWidget(outlineWidth_, 1);
    outline->addWidget(outlineBox_);
    column->addLayout(outline);

    // Shadow.
    auto* shadow = new QVBoxLayout;
    shadow->setSpacing(6);
    shadow_ = toggle("Shadow", "Drop a soft shadow behind the letters");
    connect(shadow_, &QCheckBox::toggled, this, [this](bool on) {
        if (refreshing_) return;
        parts_.commit([&](TextOverlay& t) {
            // As with the outline, colour, offsets and blur go with the shadow when it is switched
            // off.
            t.style.shadow = on ? std::optional(TextShadow::defaultValue()) : std::nullopt;
        });
    });
    shadow->addWidget(shadow_);
    QBoxLayout* shadowLayout = nullptr;
    shadowBox_ = textStyleBox(this, shadowLayout, false);
    shadowWell_ = well([](const TextOverlay& t) { return t.style.shadow ? t.style.shadow->color : SubtitleColor::translucentBlack; },
                       [](TextOverlay& t, SubtitleColor c) {
                           if (t.style.shadow) t.style.shadow->color = c;
                       });
    shadowLayout->addWidget(shadowWell_);
    // shadowRow(i) indexes this array, so a change of order here changes what its callers get.
    shadowRows_ = {textPartRow<TextShadow>(parts_, {"Offset X", -60, 60, false, 1, 0, ""}, &TextStyle::shadow,
                                       &TextShadow::offsetX, shadowBox_),
                   textPartRow<TextShadow>(parts_, {"Offset Y", -60, 60, false, 1, 0, ""}, &TextStyle::shadow,
                                       &TextShadow::offsetY, shadowBox_),
                   textPartRow<TextShadow>(parts_, {"Blur", 0, 60, false, 1, 0, ""}, &TextStyle::shadow,
                                       &TextShadow::blur, shadowBox_)};
    for (InspectorSliderRow* r : shadowRows_) shadowLayout->addWidget(r);
    shadow->addWidget(shadowBox_);
    column->addLayout(shadow);

    // Backdrop.
    auto* backdrop = new QVBoxLayout;
    backdrop->setSpacing(6);
    backdrop_ = toggle("Backdrop", "Put a coloured plate behind the text");
    // Needs the same guard as the other two switches, since refresh() ticks this box too.
    connect(backdrop_, &QCheckBox::toggled, this, [this](bool on) {
        if (refreshing_) return;
        parts_.commit([&](TextOverlay& t) {
            t.style.background = on ? std::optional(TextBackground::defaultValue()) : std::nullopt;
        });
    });
    backdrop->addWidget(backdrop_);
    QBoxLayout* backdropLayout = nullptr;
    backdropBox_ = textStyleBox(this, backdropLayout, false);
    backdropWell_ = well(
        [](const TextOverlay& t) { return t.style.background ? t.style.background->color : SubtitleColor::translucentBlack; },
        [](TextOverlay& t, SubtitleColor c) {
            if (t.style.background) t.style.background->color = c;
        });
    backdropLayout->addWidget(backdropWell_);
    // The order is what backdropRow(i) hands out, and also the order of the rows from top to
    // bottom.
    backdropRows_ = {textPartRow<TextBackground>(parts_, {"Corner", 0, 120, false, 1, 0, ""}, &TextStyle::background,
                                             &TextBackground::cornerRadius, backdropBox_),
                     textPartRow<TextBackground>(parts_, {"Pad X", 0, 160, false, 1, 0, ""}, &TextStyle::background,
                                             &TextBackground::paddingX, backdropBox_),
                     textPartRow<TextBackground>(parts_, {"Pad Y", 0, 160, false, 1, 0, ""}, &TextStyle::background,
                                             &TextBackground::paddingY, backdropBox_)};
    for (InspectorSliderRow* r : backdropRows_) backdropLayout->addWidget(r);
    backdrop->addWidget(backdropBox_);
    column->addLayout(backdrop);
}

QCheckBox* TextStyleSection::toggle(std::string_view title, std::string_view help) {
    auto* box = new QCheckBox(InspectorWidgets::text(title), this);
    QFont f = box->font();
    f.setPixelSize(11);
    box->setFont(f);
    InspectorWidgets::help(box, help);
    return box;
}

// The getter asks parts_.current() on each call, so the well follows the overlay by its id and
// falls back to the built copy only when the state no longer holds it. Each pick is a commit of
// its own, unlike a slider's drag.
InspectorColorWell* TextStyleSection::well(std::function<SubtitleColor(const TextOverlay&)> get,
                                           std::function<void(TextOverlay&, SubtitleColor)> set) {
    // The well shows the colour of the overlay as the section was built; the column rebuilds
    // the section's values after every change.
    auto* w = new InspectorColorWell([this, get] { return get(parts_.current()); }, true, this);
    w->onPick = [this, set](SubtitleColor c) { parts_.commit([&](TextOverlay& t) { set(t, c); }); };
    return w;
}

void TextStyleSection::refresh() {
    // A reference into the current overlay, used down to the last setVisible(). The guard below
    // matters for it too: a commit set off in between could change the state it refers to.
    const TextStyle& style = parts_.current().style;
    refreshing_ = true;
    fillSegments_[style.fill.isGradient() ? 1 : 0]->setChecked(true);
    outline_->setChecked(style.stroke.has_value());
    shadow_->setChecked(style.shadow.has_value());
    backdrop_->setChecked(style.background.has_value());
    // The flag covers just the check marks. The wells and rows below don't look at it in their
    // callbacks.
    refreshing_ = false;
    // One of the two fill boxes shows at a time, while the other three boxes depend only on their
    // own part.
    solidBox_->setVisible(!style.fill.isGradient());
    gradientBox_->setVisible(style.fill.isGradient());
    outlineBox_->setVisible(style.stroke.has_value());
    shadowBox_->setVisible(style.shadow.has_value());
    backdropBox_->setVisible(style.background.has_value());
    // Hidden wells and rows are refreshed as well, so they hold current values when their box
    // appears.
    for (InspectorColorWell* w : {solid_, from_, to_, outlineWell_, shadowWell_, backdropWell_}) w->refresh();
    angle_->refresh();
    outlineWidth_->refresh();
    for (InspectorSliderRow* r : shadowRows_) r->refresh();
    for (InspectorSliderRow* r : backdropRows_) r->refresh();
}

}  // namespace tavlen
