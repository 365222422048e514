/*
 * Edits one subtitle style through a pair of get and set functions and holds no copy of the style
 * itself. A control's input goes through change(), which edits a fresh copy, writes it back if it
 * differs and then calls refresh(); refresh() reads the style again and updates all controls.
 * Presets are the exception, as apply() writes a whole style at once. Controls that also signal
 * when set by code are silenced during refresh(), otherwise showing a value would count as an
 * edit. Texts are kept with their English keys so that retranslate() can set them again.
 */
#include "Tavlen/subtitles/SubtitleStyleEditor.h"

#include "Tavlen/editor/inspector/InspectorColorWell.h"
#include "Tavlen/editor/inspector/InspectorWidgets.h"
#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/editor/workspace/BurnInStyleSource.h"
#include "Tavlen/editor/workspace/MarginGuideFlash.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/editor/widgets/FontPickerField.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "Tavlen/subtitles/LabeledSlider.h"
#include "Tavlen/subtitles/PositionGrid.h"
#include "Tavlen/subtitles/StylePresetStore.h"
#include "Tavlen/editor/widgets/ToneInk.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyleOptionToolButton>
#include <QStylePainter>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace tavlen {

namespace {

// Goes through the inspector's own lookup, so the editor's words are translated the same way as
// the inspector's.
QString styleText(std::string_view english) { return InspectorWidgets::text(english); }

QPushButton* styleEditorButton(QWidget* parent, const char* objectName) {
    auto* b = new QPushButton(parent);
    b->setObjectName(objectName);
    QFont f = b->font();
    f.setPixelSize(11);
    b->setFont(f);
    return b;
}

// The preset menu's button: the current preset's name at its leading edge and the menu symbol at
// its trailing edge, in place of the style's centred text and corner arrow.
class PresetMenuButton : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    // The style draws just the bare button: with the text and the menu features taken out of the
    // option, it adds neither centred text nor an arrow. Symbol and name are then painted on top.
    void paintEvent(QPaintEvent*) override {
        QStylePainter p(this);
        QStyleOptionToolButton option;
        initStyleOption(&option);
        option.text.clear();
        option.features &= ~(QStyleOptionToolButton::HasMenu | QStyleOptionToolButton::MenuButtonPopup);
        p.drawComplexControl(QStyle::CC_ToolButton, option);
        const QRect inner = rect().adjusted(8, 0, -8, 0);
        QFont small = font();
        // The symbol is a square as high as a line of text at 80 percent of the button's font, so
        // it grows with the font.
        small.setPointSizeF(font().pointSizeF() * 0.8);
        const int side = QFontMetrics(small).height();
        const QPixmap chevron = SymbolIcon::icon("chevron.up.chevron.down")
                                    .pixmap(QSize(side, side), devicePixelRatioF(), isEnabled() ? QIcon::Normal : QIcon::Disabled);
        // QRect::right() is the last pixel inside, hence the + 1. In a button 200 wide, inner
        // spans 8 to 191; a symbol of side 12 starts at 180 and ends exactly at 191.
        p.drawPixmap(QPoint(inner.right() - side + 1, inner.center().y() - side / 2), chevron);
        // Keeps 6 pixels free before the symbol. In the same example the text ends at 173, and a
        // longer name is cut with an ellipsis.
        const QRect textRect = inner.adjusted(0, 0, -(side + 6), 0);
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
        p.drawText(textRect, Qt::AlignLeading | Qt::AlignVCenter,
                   fontMetrics().elidedText(text(), Qt::ElideRight, textRect.width()));
    }
};

}  // namespace

// Cuts the fraction off instead of rounding: 24.9 reads 24 and -24.9 reads -24. The limit lies
// just under 2^53, up to which a double holds every whole number exactly, and it keeps the cast to
// long long in range, where an overflow would be undefined.
QString SubtitleStyleEditor::wholeNumberReadout(double value) {
    // A size from outside the editor may be anything; what no whole number can show reads "–".
    if (!std::isfinite(value) || std::fabs(value) >= 9.0e15) return QStringLiteral("–");
    return QString::number(static_cast<long long>(std::trunc(value)));
}

QString SubtitleStyleEditor::oneDecimalReadout(double value) { return QString::number(value, 'f', 1); }

QString SubtitleStyleEditor::multiplierReadout(double value) {
    return QString::number(value, 'f', 2) + QStringLiteral("×");
}

// Wraps the source in a binding and leaves the building to the other constructor. The two
// functions hold the source by reference, so it has to outlive the editor. The signal brings in
// style changes made elsewhere.
SubtitleStyleEditor::SubtitleStyleEditor(BurnInStyleSource& source, FontCatalogStore& fontCatalog,
                                         StylePresetStore& presets, MarginGuideFlash& guides, QWidget* parent)
    : SubtitleStyleEditor(BurnInStyleBinding{[&source] { return source.style(); },
                                             [&source](const BurnInStyle& s) { source.setStyle(s); }},
                          fontCatalog, presets, guides, parent) {
    connect(&source, &BurnInStyleSource::styleChanged, this, [this] { refresh(); });
}

// With a bare binding there is no change signal: a style changed outside the editor shows up only
// after a call to refresh(). The catalog, the presets and the guides are used by reference and
// have to outlive the editor.
SubtitleStyleEditor::SubtitleStyleEditor(BurnInStyleBinding binding, FontCatalogStore& fontCatalog,
                                         StylePresetStore& presets, MarginGuideFlash& guides, QWidget* parent)
    : QWidget(parent), binding_(std::move(binding)), presets_(presets), guides_(guides) {
    setObjectName("SubtitleStyleEditor");
    auto* form = new QVBoxLayout(this);
    form->setSpacing(10);

    // Preset.
    auto* preset = new QVBoxLayout;
    preset->setSpacing(6);
    presetMenu_ = new PresetMenuButton(this);
    presetMenu_->setObjectName("PresetMenu");
    presetMenu_->setPopupMode(QToolButton::InstantPopup);
    presetMenu_->setToolButtonStyle(Qt::ToolButtonTextOnly);
    presetMenu_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    menu_ = new QMenu(presetMenu_);
    presetMenu_->setMenu(menu_);
    // Filled each time it opens, so presets saved or deleted since the last time are taken into
    // account.
    connect(menu_, &QMenu::aboutToShow, this, [this] { rebuildMenu(); });
    preset->addWidget(presetMenu_);

    presetActions_ = new QWidget(this);
    auto* actions = new QHBoxLayout(presetActions_);
    actions->setContentsMargins(0, 0, 0, 0);
    saveAs_ = styleEditorButton(presetActions_, "SaveAsPreset");
    saveAs_->setIcon(SymbolIcon::icon("plus"));
    instantHelp(saveAs_, std::string("Remember this style so it can be reused"));
    actions->addWidget(saveAs_);
    deletePreset_ = styleEditorButton(presetActions_, "DeletePreset");
    deletePreset_->setIcon(SymbolIcon::icon("trash"));
    keepToneInk(deletePreset_, QColor(0xd0, 0x31, 0x2d), QPalette::ButtonText);
    instantHelp(deletePreset_, std::string("Delete the saved preset that matches this style"));
    actions->addWidget(deletePreset_);
    actions->addStretch(1);
    preset->addWidget(presetActions_);

    // Takes the place of the action buttons while a name is being typed; isNamingPreset_ decides
    // which of the two rows refresh() shows.
    namingRow_ = new QWidget(this);
    auto* naming = new QHBoxLayout(namingRow_);
    naming->setContentsMargins(0, 0, 0, 0);
    nameField_ = new QLineEdit(namingRow_);
    nameField_->setObjectName("PresetName");
    naming->addWidget(nameField_, 1);
    saveName_ = styleEditorButton(namingRow_, "SavePreset");
    instantHelp(saveName_, std::string("Save the preset under this name"));
    naming->addWidget(saveName_);
    cancelName_ = styleEditorButton(namingRow_, "CancelPreset");
    instantHelp(cancelName_, std::string("Discard the name and keep the style unsaved"));
    naming->addWidget(cancelName_);
    preset->addWidget(namingRow_);
    form->addWidget(section("Preset", preset));

    connect(saveAs_, &QPushButton::clicked, this, [this] { startNamingPreset(); });
    // The match is looked up again at the click, not remembered from the last refresh(). If no
    // saved preset fits the style, nothing is deleted.
    connect(deletePreset_, &QPushButton::clicked, this, [this] {
        if (const auto target = presetToDelete(this->style(), presets_.customPresets())) presets_.deletePreset(*target);
    });
    // Uses the same trimming as commitPresetName(), so the button is off exactly when committing
    // would do nothing. Return skips the button, which is why the commit tests the name again.
    connect(nameField_, &QLineEdit::textChanged, this,
            [this] { saveName_->setEnabled(!trimmedPresetName(nameField_->text().toStdString()).empty()); });
    connect(nameField_, &QLineEdit::returnPressed, this, [this] { commitPresetName(); });
    connect(saveName_, &QPushButton::clicked, this, [this] { commitPresetName(); });
    connect(cancelName_, &QPushButton::clicked, this, [this] { cancelNamingPreset(); });
    connect(&presets_, &StylePresetStore::customPresetsChanged, this, [this] { refresh(); });

    // The member pointer picks the field, so one helper serves every slider over a double. The
    // inner functions capture it by value because they live as long as the row, far beyond this
    // constructor.
    const auto addSlider = [this](QVBoxLayout* into, std::string label, LabeledSlider::Range range, double step,
                                  double BurnInStyle::*field, std::function<QString(double)> readout) {
        auto* row = new LabeledSlider(
            std::move(label), range, step, [this, field] { return style().*field; },
            [this, field](double v) { change([&](BurnInStyle& s) { s.*field = v; }); }, std::move(readout), this);
        into->addWidget(row);
        sliders_.push_back(row);
        return row;
    };
    // The English text is stored with its label and shown first by retranslate() at the end of the
    // constructor.
    const auto note = [this](QVBoxLayout* into, const char* english) {
        QLabel* label = InspectorWidgets::noteLabel(english, this);
        label->setWordWrap(true);
        texts_.emplace_back(label, english);
        into->addWidget(label);
    };
    // The well reads its colour through the function whenever it is refreshed. The English label
    // doubles as its object name, so renaming a row also renames the well.
    const auto colorRow = [this](QVBoxLayout* into, const char* english, SubtitleColor BurnInStyle::*field) {
        auto* row = new QHBoxLayout;
        auto* label = new QLabel(this);
        texts_.emplace_back(label, english);
        row->addWidget(label);
        row->addStretch(1);
        auto* well = new InspectorColorWell([this, field] { return style().*field; }, true, this);
        well->setObjectName(english);
        well->onPick = [this, field](SubtitleColor c) { change([&](BurnInStyle& s) { s.*field = c; }); };
        // The preview follows the dialog as the colour is picked.
        well->reportsEveryChange = true;
        row->addWidget(well);
        into->addLayout(row);
        return well;
    };

    // Font.
    auto* font = new QVBoxLayout;
    font->setSpacing(6);
    fontPicker_ = new FontPickerField(fontCatalog, this);
    connect(fontPicker_, &FontPickerField::fontNameChanged, this, [this](const QString& name) {
        change([&](BurnInStyle& s) { s.fontName = name.toStdString(); });
    });
    font->addWidget(fontPicker_);
    addSlider(font, "Font size", {20, 140}, 1, &BurnInStyle::fontSize, wholeNumberReadout);
    note(font, "Sizes are relative to a 1080p frame, so the same style looks identical on 720p and 4K exports.");
    auto* weight = new QHBoxLayout;
    weight->setSpacing(16);
    bold_ = new QCheckBox(this);
    bold_->setObjectName("Bold");
    italic_ = new QCheckBox(this);
    italic_->setObjectName("Italic");
    weight->addWidget(bold_);
    weight->addWidget(italic_);
    weight->addStretch(1);
    font->addLayout(weight);
    // toggled also fires when code sets the box, unlike clicked. That is why refresh() blocks
    // signals around these two.
    connect(bold_, &QCheckBox::toggled, this, [this](bool on) { change([&](BurnInStyle& s) { s.bold = on; }); });
    connect(italic_, &QCheckBox::toggled, this, [this](bool on) { change([&](BurnInStyle& s) { s.italic = on; }); });
    addSlider(font, "Letter spacing", {-4, 16}, 0.5, &BurnInStyle::letterSpacing, oneDecimalReadout);
    addSlider(font, "Line spacing", {1, 2}, 0.05, &BurnInStyle::lineSpacing, multiplierReadout);
    form->addWidget(section("Font", font));

    // Colours.
    auto* colours = new QVBoxLayout;
    colours->setSpacing(6);
    fillWell_ = colorRow(colours, "Text", &BurnInStyle::fillColor);
    auto* backgroundRow = new QHBoxLayout;
    auto* backgroundLabel = new QLabel(this);
    texts_.emplace_back(backgroundLabel, "Background");
    backgroundRow->addWidget(backgroundLabel);
    backgroundRow->addStretch(1);
    // The group keeps one of the two segments checked: pressing the active one again does not
    // clear it.
    background_ = new QButtonGroup(this);
    background_->setExclusive(true);
    outlineSegment_ = styleEditorButton(this, "OutlineSegment");
    barSegment_ = styleEditorButton(this, "SolidBarSegment");
    for (QPushButton* segment : {outlineSegment_, barSegment_}) {
        segment->setCheckable(true);
        background_->addButton(segment);
        backgroundRow->addWidget(segment);
    }
    backgroundRow->setSpacing(0);
    colours->addLayout(backgroundRow);
    // Uses clicked and not toggled, so the setChecked() calls in refresh() write nothing to the
    // style.
    connect(outlineSegment_, &QPushButton::clicked, this,
            [this] { change([](BurnInStyle& s) { s.borderStyle = SubtitleBorderStyle::outline; }); });
    connect(barSegment_, &QPushButton::clicked, this,
            [this] { change([](BurnInStyle& s) { s.borderStyle = SubtitleBorderStyle::box; }); });

    // The bar's colour and padding use the same two fields as the outline's colour and width
    // below. A padding of 8 set here is an outline width of 8 after switching the background,
    // although the two sliders have different ranges.
    barControls_ = new QWidget(this);
    auto* bar = new QVBoxLayout(barControls_);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(6);
    barWell_ = colorRow(bar, "Bar colour", &BurnInStyle::outlineColor);
    addSlider(bar, "Bar padding", {0, 20}, 0.5, &BurnInStyle::outlineWidth, oneDecimalReadout);
    note(bar, "A solid bar behind the text stays readable over busy footage.");
    colours->addWidget(barControls_);

    // The shadow's colour and offset have fields of their own and controls in this group alone, so
    // they cannot be edited while the solid bar is chosen.
    outlineControls_ = new QWidget(this);
    auto* outline = new QVBoxLayout(outlineControls_);
    outline->setContentsMargins(0, 0, 0, 0);
    outline->setSpacing(6);
    outlineWell_ = colorRow(outline, "Outline", &BurnInStyle::outlineColor);
    addSlider(outline, "Outline width", {0, 12}, 0.5, &BurnInStyle::outlineWidth, oneDecimalReadout);
    shadowWell_ = colorRow(outline, "Shadow", &BurnInStyle::shadowColor);
    addSlider(outline, "Shadow offset", {0, 12}, 0.5, &BurnInStyle::shadowOffset, oneDecimalReadout);
    colours->addWidget(outlineControls_);
    form->addWidget(section("Colours", colours));

    // Position.
    auto* position = new QVBoxLayout;
    position->setSpacing(6);
    grid_ = new PositionGrid([this] { return style().position; },
                             [this](SubtitlePosition p) { change([&](BurnInStyle& s) { s.position = p; }); },
                             PositionGrid::standardRows(), this);
    position->addWidget(grid_, 0, Qt::AlignHCenter);
    // The margins are whole numbers, so addSlider's pointer to a double field does not fit.
    // Writing goes through setMargin(), which rounds and shows the guides, and the start and end
    // of a drag are reported to the guides as well.
    const auto marginSlider = [&](std::string label, std::int64_t BurnInStyle::*field) {
        auto* row = new LabeledSlider(
            std::move(label), {0, 400}, 5, [this, field] { return static_cast<double>(style().*field); },
            [this, field](double v) { setMargin(field, v); },
            [](double v) { return wholeNumberReadout(v); }, this);
        row->onEditingChanged = [this](bool dragging) { guides_.setDragging(dragging); };
        position->addWidget(row);
        sliders_.push_back(row);
        return row;
    };
    // Kept in a member because refresh() changes its label with the chosen position; the side
    // margin keeps its label.
    verticalMargin_ = marginSlider("Distance from edge", &BurnInStyle::marginVertical);
    marginSlider("Side margins", &BurnInStyle::marginHorizontal);
    note(position, "Side margins also decide where long lines wrap. Guide lines appear on the preview while you drag.");
    form->addWidget(section("Position", position));
    form->addStretch(1);

    // Comes last because both calls use controls from every section.
    retranslate();
    refresh();
}

// The box takes over the layout, and the controls in it become the box's children even though they
// were created under the editor. The English title serves as object name and as translation key.
QWidget* SubtitleStyleEditor::section(const char* title, QLayout* body) {
    auto* box = new QGroupBox(this);
    box->setObjectName(title);
    box->setLayout(body);
    sectionTitles_.emplace_back(box, title);
    return box;
}

// Hides QWidget::style(), so inside this class style() means the subtitle style, not the widget
// style. Without a getter the editor shows the default style.
BurnInStyle SubtitleStyleEditor::style() const { return binding_.get ? binding_.get() : BurnInStyle::defaultStyle(); }

// An edit that changes nothing stops here: a slider that reports 42 for a font size of 42 causes
// neither a write nor a refresh. After a write, refresh() reads through the binding again, so the
// controls show what was really stored.
void SubtitleStyleEditor::change(const std::function<void(BurnInStyle&)>& edit) {
    BurnInStyle s = style();
    const BurnInStyle before = s;
    edit(s);
    if (s == before) return;
    if (binding_.set) binding_.set(s);
    refresh();
}

// Rounds to the field's whole number, so 12.5 becomes 13. The guides appear even if the margin
// stays the same, since the user is working on it either way.
void SubtitleStyleEditor::setMargin(std::int64_t BurnInStyle::*field, double value) {
    const std::int64_t whole = std::llround(value);  // halves away from zero
    change([&](BurnInStyle& s) { s.*field = whole; });
    guides_.setVisible(true);
    guides_.flash();
}

// Finds a row by its current English key. The vertical margin has one of two keys depending on the
// position, so it is found under both at any time. An unknown label gives null.
LabeledSlider* SubtitleStyleEditor::slider(const std::string& label) const {
    for (LabeledSlider* s : sliders_)
        if (s->labelKey() == label) return s;
    if (label == "Distance from edge" || label == "Vertical offset") return verticalMargin_;
    return nullptr;
}

// The namespace is spelled out because this method hides the free function of the same name.
std::string SubtitleStyleEditor::currentPresetName() const {
    return tavlen::currentPresetName(style(), presets_.customPresets());
}

// What gets written is the result of combining the current style with the preset, not the preset
// itself. Unlike change(), this writes without comparing first.
void SubtitleStyleEditor::apply(const BurnInStyle& preset) {
    const BurnInStyle applied = appliedPreset(style(), preset);
    if (binding_.set) binding_.set(applied);
    refresh();
}

// The flag has to be set before refresh(), which shows the naming row; the field takes the focus
// after that, so typing can start at once.
void SubtitleStyleEditor::startNamingPreset() {
    nameField_->clear();
    isNamingPreset_ = true;
    refresh();
    nameField_->setFocus();
}

void SubtitleStyleEditor::cancelNamingPreset() {
    isNamingPreset_ = false;
    nameField_->clear();
    refresh();
}

// An empty name leaves the row open for another try. Otherwise the style as it is at this moment
// is saved, not the one from when naming began.
void SubtitleStyleEditor::commitPresetName() {
    const std::string name = trimmedPresetName(nameField_->text().toStdString());
    if (name.empty()) return;
    presets_.save(style(), name);
    isNamingPreset_ = false;
    nameField_->clear();
    refresh();
}

// Each entry holds its own copy of the preset, so it stays valid if the store's list changes.
// Built-in names are translated, the user's own are shown as typed, and the separator appears only
// when there are any of the latter.
void SubtitleStyleEditor::rebuildMenu() {
    menu_->clear();
    for (const BurnInStyle& preset : BurnInStyle::builtInPresets())
        menu_->addAction(styleText(preset.name), this, [this, preset] { apply(preset); });
    if (!presets_.customPresets().empty()) {
        menu_->addSeparator();
        for (const BurnInStyle& preset : presets_.customPresets())
            menu_->addAction(QString::fromStdString(preset.name), this, [this, preset] { apply(preset); });
    }
}

void SubtitleStyleEditor::refresh() {
    PerfCounters::countBody("SubtitleStyleEditor");
    const BurnInStyle s = style();
    presetMenu_->setText(QString::fromStdString(currentPresetName()));
    presetActions_->setVisible(!isNamingPreset_);
    namingRow_->setVisible(isNamingPreset_);
    deletePreset_->setVisible(presetToDelete(s, presets_.customPresets()).has_value());
    saveName_->setEnabled(!trimmedPresetName(nameField_->text().toStdString()).empty());

    // Set only when the name differs, and silently: otherwise the picker would report the shown
    // font as a choice and change() would run in the middle of this refresh.
    if (fontPicker_->fontName() != QString::fromStdString(s.fontName)) {
        const QSignalBlocker quiet(fontPicker_);
        fontPicker_->setFontName(QString::fromStdString(s.fontName));
    }
    {
        // The inner braces end the blocking right after the two boxes are set, so later clicks are
        // reported again.
        const QSignalBlocker quietBold(bold_), quietItalic(italic_);
        bold_->setChecked(s.bold);
        italic_->setChecked(s.italic);
    }
    const bool box = s.borderStyle == SubtitleBorderStyle::box;
    // Both lines are needed. In an exclusive group Qt ignores unchecking the checked button, so
    // going from bar to outline, the first call does nothing and the second one checks the outline
    // and releases the bar.
    barSegment_->setChecked(box);
    outlineSegment_->setChecked(!box);
    // Switching the background only changes which controls show; the hidden fields keep their values.
    barControls_->setVisible(box);
    outlineControls_->setVisible(!box);
    for (InspectorColorWell* well : {fillWell_, barWell_, outlineWell_, shadowWell_}) well->refresh();
    // For a vertically centred position no edge is near, so the same margin is labelled as an
    // offset.
    verticalMargin_->setLabel(isVerticallyCentered(s.position) ? "Vertical offset" : "Distance from edge");
    for (LabeledSlider* row : sliders_) row->refresh();
    grid_->refresh();
}

// Sets texts without a full refresh(). The preset button is included because the current preset's
// name can be a word that depends on the language.
void SubtitleStyleEditor::retranslate() {
    for (auto& [widget, key] : sectionTitles_) static_cast<QGroupBox*>(widget)->setTitle(styleText(key));
    for (auto& [label, key] : texts_) label->setText(styleText(key));
    saveAs_->setText(styleText("Save as preset"));
    deletePreset_->setText(styleText("Delete preset"));
    nameField_->setPlaceholderText(styleText("Preset name"));
    saveName_->setText(styleText("Save"));
    cancelName_->setText(styleText("Cancel"));
    bold_->setText(styleText("Bold"));
    italic_->setText(styleText("Italic"));
    outlineSegment_->setText(styleText("Outline"));
    barSegment_->setText(styleText("Solid bar"));
    presetMenu_->setText(QString::fromStdString(currentPresetName()));
}

// Qt sends this event when a translator is installed or removed. The base class still gets it,
// like every other change event.
void SubtitleStyleEditor::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

}  // namespace tavlen
