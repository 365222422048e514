/*
 * Shows the sound scene that a list of clips has in common and sends the user's changes back for
 * the whole list of ids. The constructor builds empty widgets; refresh() then reads the project
 * state, fills the picker and decides whether the slider rows and Reset appear, so it has to run
 * before the controls show anything useful. Picking an entry goes through choose() to a project
 * command, while dragging a slider goes through liveValue() as a live edit that the slider's
 * release ends. The entry tags tie the two directions together: refresh() writes them and choose()
 * decodes them.
 */
#include "Tavlen/editor/inspector/SoundSceneControls.h"

#include "Tavlen/editor/controller/ProjectClipCommands.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "model/edits/SoundSceneEdits.h"
#include "Tavlen/editor/inspector/InspectorWidgets.h"
#include "Tavlen/media/perf/PerfCounters.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStylePainter>
#include <QVBoxLayout>

#include <cmath>

namespace tavlen {

namespace {
// Picker entries carry: -2 mixed, -1 none, else the kind's index; group titles carry nothing.
constexpr int kMixed = -2;
// The two special tags are negative so that they can't collide with a scene kind's index, which
// starts at 0.
constexpr int kNone = -1;

// The open list sets each group's scenes in under its title, as a menu's sections do; the
// closed picker shows the chosen scene's name alone, where the other pickers' names stand.
class ScenePicker final : public QComboBox {
public:
    using QComboBox::QComboBox;

protected:
    // Trims only the text in the style option, so the closed picker shows the name without its
    // three leading spaces while the stored entry keeps them for the open list.
    void paintEvent(QPaintEvent*) override {
        QStylePainter painter(this);
        painter.setPen(palette().color(QPalette::Text));
        QStyleOptionComboBox option;
        initStyleOption(&option);
        option.currentText = option.currentText.trimmed();
        painter.drawComplexControl(QStyle::CC_ComboBox, option);
        painter.drawControl(QStyle::CE_ComboBoxLabel, option);
    }
};

// Indexed by row, in the same order as rows_ and the value arrays in refresh(): reordering one
// without the others would make a slider edit a value it doesn't show.
constexpr SoundSceneEdits::SceneValue kValues[3] = {SoundSceneEdits::SceneValue::amount,
                                                    SoundSceneEdits::SceneValue::first,
                                                    SoundSceneEdits::SceneValue::second};
}  // namespace

// The member order in the class matters here: resetRow_ is declared before reset_, so it already
// exists when it is passed as the button's parent. No picker entries or row texts are set yet;
// they come with the first refresh().
SoundSceneControls::SoundSceneControls(const InspectorContext& context, std::vector<platform::Uuid> ids,
                                       QString caption, QWidget* parent)
    : QWidget(parent), context_(context), ids_(std::move(ids)), picker_(new ScenePicker(this)),
      caption_(InspectorWidgets::noteLabel({}, this)), resetRow_(new QWidget(this)),
      reset_(InspectorWidgets::button("Reset", "", resetRow_)) {
    setObjectName("SoundSceneControls");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    column->addWidget(InspectorWidgets::titleLabel("Sound scene", this));
    picker_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    column->addWidget(picker_);
    InspectorWidgets::help(picker_, "Make the sound seem to come through a speaker, or from a room or outdoors. It adds "
                                    "space; it can’t remove echo that is already in the recording.");
    caption_->setText(caption);
    caption_->setVisible(!caption.isEmpty());
    column->addWidget(caption_);
    for (int r = 0; r < 3; ++r) {
        Row& row = rows_[r];
        row.widget = new QWidget(this);
        auto* line = new QHBoxLayout(row.widget);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        row.label = InspectorWidgets::captionLabel({}, row.widget);
        row.label->setFixedWidth(68);
        row.slider = new InspectorSlider(0, 1, row.widget);
        row.percent = InspectorWidgets::digits(row.widget, 40);
        line->addWidget(row.label);
        line->addWidget(row.slider, 1);
        line->addWidget(row.percent);
        column->addWidget(row.widget);
        // The row number is captured by value, since r is gone when the slider moves. Each move is
        // a live edit, and the release closes the gesture.
        row.slider->onChange = [this, r](double v) { liveValue(r, v); };
        row.slider->onRelease = [this] { context_.project.endLiveEdit(true); };
    }
    auto* resetLine = new QHBoxLayout(resetRow_);
    resetLine->setContentsMargins(0, 0, 0, 0);
    resetLine->addStretch(1);
    resetLine->addWidget(reset_);
    column->addWidget(resetRow_);
    InspectorWidgets::help(reset_, "Put this scene’s sliders back to their defaults");

    // activated comes from a choice by the user and not from setCurrentIndex, so selecting an
    // entry in refresh() doesn't write the scene back.
    connect(picker_, &QComboBox::activated, this, [this](int index) { choose(index); });
    connect(reset_, &QPushButton::clicked, this,
            [this] { ProjectClipCommands::resetSoundSceneSettings(context_.project, ids_); });
}

// Turns the picked entry's tag into an edit of the listed clips. A group title has no tag and is
// handled like "Mixed". The rows and the picker's list aren't touched after an edit; they follow
// at the next refresh().
void SoundSceneControls::choose(int index) {
    if (refreshing_) return;
    const QVariant tag = picker_->itemData(index);
    if (!tag.isValid() || tag.toInt() == kMixed) {
        refresh();  // "Mixed" changes nothing; the computed choice shows again
        return;
    }
    // What is left is kNone or an index that refresh() took from kAllSoundSceneKinds, so the
    // lookup stays in range. None is passed on as an absent kind.
    const int v = tag.toInt();
    const std::optional<SoundSceneKind> kind =
        v == kNone ? std::nullopt : std::optional<SoundSceneKind>(kAllSoundSceneKinds[static_cast<std::size_t>(v)]);
    ProjectClipCommands::setSoundScene(context_.project, kind, ids_);
}

void SoundSceneControls::liveValue(int row, double value) {
    const SoundSceneEdits::SceneValue field = kValues[row];
    const std::vector<platform::Uuid>& ids = ids_;
    // The lambda runs on the state that the project hands it, and the new state is read again for
    // the audio preview only afterwards.
    context_.project.liveEdit([&](TimelineState& s) { SoundSceneEdits::setSoundSceneValue(s, field, value, ids); });
    // The project's one 0.05 s throttle, which every live audio preview of the project shares.
    if (context_.project.previewLiveAudio(context_.project.state())) ++liveAudioUpdates_;
}

// Brings the controls in line with the project state: first the picker's entries, then its
// selection, then the rows. refreshing_ is set while the picker changes, and choose() ignores
// calls during that time.
void SoundSceneControls::refresh() {
    PerfCounters::countBody("SoundSceneControls");
    const TimelineState& state = context_.project.state();
    const auto scenes = SoundRules::gatheredScenes(state, ids_);
    const SoundRules::SceneChoice choice = SoundRules::sceneChoice(scenes);
    refreshing_ = true;
    // The list is rebuilt only when the choice differs from the last one shown. The count test is
    // needed for the first run: shown_ starts as "none", so clips without a scene would otherwise
    // compare equal and leave the picker empty.
    if (picker_->count() == 0 || !(choice == shown_)) {
        // The entries depend on the choice only through "Mixed".
        picker_->clear();
        if (choice.choice == SoundRules::SceneChoice::Kind::mixed)
            picker_->addItem(InspectorWidgets::text("Mixed"), kMixed);
        picker_->addItem(InspectorWidgets::text("None"), kNone);
        auto* model = qobject_cast<QStandardItemModel*>(picker_->model());
        for (SoundSceneGroup group : kAllSoundSceneGroups) {
            picker_->addItem(InspectorWidgets::text(title(group)));
            if (model) {
                // The title was just appended, so it is the last item. Without flags it can't be
                // selected, and the bold font sets it apart from the scenes under it.
                QStandardItem* header = model->item(picker_->count() - 1);
                header->setFlags(Qt::NoItemFlags);
                QFont f = header->font();
                f.setBold(true);
                header->setFont(f);
            }
            for (SoundSceneKind kind : kinds(group)) {
                // The tag is the kind's place in the full list, not within its group, because
                // choose() looks it up in kAllSoundSceneKinds.
                const auto at = std::find(kAllSoundSceneKinds.begin(), kAllSoundSceneKinds.end(), kind);
                picker_->addItem("   " + InspectorWidgets::text(title(kind)),
                                 static_cast<int>(at - kAllSoundSceneKinds.begin()));
            }
        }
        shown_ = choice;
    }
    int tag = kNone;
    if (choice.choice == SoundRules::SceneChoice::Kind::mixed) tag = kMixed;
    else if (choice.choice == SoundRules::SceneChoice::Kind::kind)
        tag = static_cast<int>(std::find(kAllSoundSceneKinds.begin(), kAllSoundSceneKinds.end(), choice.kind) -
                               kAllSoundSceneKinds.begin());
    // Searched by tag, not by position: the group titles take up places in the list, and "Mixed"
    // moves every later entry down by one when it is present.
    picker_->setCurrentIndex(picker_->findData(tag));
    refreshing_ = false;

    // The sliders make sense only for one shared kind. The last test checks that the first
    // optional holds a scene, which the dereference below relies on.
    const bool rows = choice.choice == SoundRules::SceneChoice::Kind::kind && !scenes.empty() && scenes.front();
    for (Row& row : rows_) row.widget->setVisible(rows);
    resetRow_->setVisible(rows);
    if (!rows) return;
    const SoundScene& gathered = *scenes.front();
    // The second and third row change their meaning with the kind, so their captions are set anew
    // each time; the first is the intensity for every kind.
    const auto [firstControl, secondControl] = controls(gathered.kind);
    rows_[0].label->setText(InspectorWidgets::text("Intensity"));
    rows_[1].label->setText(InspectorWidgets::text(title(firstControl)));
    rows_[2].label->setText(InspectorWidgets::text(title(secondControl)));
    const std::optional<SoundScene> shownScene = SoundRules::firstScene(state, ids_);
    // The percent labels take their numbers from the gathered scene and the sliders from
    // firstScene(), with 0 when that finds none.
    const double values[3] = {gathered.amount, gathered.first, gathered.second};
    const double sliders[3] = {shownScene ? shownScene->amount : 0, shownScene ? shownScene->first : 0,
                               shownScene ? shownScene->second : 0};
    for (int r = 0; r < 3; ++r) {
        rows_[r].slider->showValue(sliders[r]);
        // Values are shown as whole percents: 0.35 becomes 35 and reads "35%".
        rows_[r].percent->setText(QString::fromStdString(SoundRules::fixed(values[r] * 100, 0) + "%"));
    }
    // Reset is enabled only when a gathered scene differs from its kind's defaults, so a click has
    // something to change.
    reset_->setEnabled(SoundRules::canResetScenes(scenes));
}

}  // namespace tavlen
