/*
 * Lists facts about the whole project as label and value rows, and below them the state of its
 * linked subtitle file. The static rows() works the facts out from the timeline state and the
 * render size alone, and refresh() remakes the row widgets only when that list differs from the
 * one shown. The subtitle widgets are built once and then shown or hidden. Unlinking goes straight
 * to the project, and this section shows the outcome at its next refresh().
 */
#include "Tavlen/editor/inspector/InspectorProjectOverview.h"
#include "Tavlen/editor/widgets/SymbolLabel.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/media/formatting/MediaFormatters.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "core/media/FileURL.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavlen {

namespace {
// The size also picks the weight: "Project" at 15 pixels is semi-bold, "Subtitles" at 13 is
// medium.
QLabel* overviewHeading(std::string_view english, int pixels, QWidget* parent) {
    auto* label = new QLabel(InspectorWidgets::text(english), parent);
    QFont f = label->font();
    f.setPixelSize(pixels);
    f.setWeight(pixels >= 15 ? QFont::DemiBold : QFont::Medium);
    label->setFont(f);
    return label;
}

// A URL that does not convert to a path still gives a name: the text after its last slash, or the
// whole string if it has none. That fallback leaves percent escapes as they are.
std::string subtitleFileName(const std::string& url) {
    if (const auto path = FileURL::toPath(url)) return path->filename().string();
    const auto slash = url.find_last_of('/');
    return slash == std::string::npos ? url : url.substr(slash + 1);
}
}  // namespace

// Length, main track clips and output size are always listed, the other counts only when above
// zero, so an empty project gets three rows.
std::vector<std::pair<std::string, std::string>> InspectorProjectOverview::rows(const TimelineState& state,
                                                                              PixelSize renderSize) {
    std::vector<std::pair<std::string, std::string>> rows;
    rows.emplace_back("Total length", formatDuration(state.duration()));
    rows.emplace_back("Main track clips", std::to_string(state.mainClips.size()));
    // Clips are summed over the lanes: two upper tracks with 2 and 1 clips give one row of 3, and
    // tracks without clips add nothing.
    std::size_t upper = 0, audio = 0;
    for (const auto& lane : state.overlayTracks) upper += lane.clips.size();
    for (const auto& lane : state.audioTracks) audio += lane.clips.size();
    if (upper > 0) rows.emplace_back("Upper track clips", std::to_string(upper));
    if (audio > 0) rows.emplace_back("Audio clips", std::to_string(audio));
    if (!state.shapes.empty()) rows.emplace_back("Shapes", std::to_string(state.shapes.size()));
    if (!state.textOverlays.empty()) rows.emplace_back("Text", std::to_string(state.textOverlays.size()));
    rows.emplace_back("Output size", std::to_string(renderSize.width) + "×" + std::to_string(renderSize.height));
    return rows;
}

InspectorProjectOverview::InspectorProjectOverview(VideoEditProject& project, QWidget* parent)
    : InspectorSection(parent), project_(project) {
    setObjectName("InspectorProjectOverview");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    column->addWidget(overviewHeading("Project", 15, this));

    stats_ = new QWidget(this);
    statsLayout_ = new QVBoxLayout(stats_);
    statsLayout_->setContentsMargins(0, 0, 0, 0);
    statsLayout_->setSpacing(5);
    column->addWidget(stats_);
    column->addWidget(InspectorWidgets::divider(this));

    auto* subtitles = new QVBoxLayout;
    subtitles->setSpacing(6);
    subtitles->addWidget(overviewHeading("Subtitles", 13, this));
    addHint_ = InspectorWidgets::noteLabel("Add a subtitle file to burn it into the exported video.", this);
    subtitles->addWidget(addHint_);
    fileRow_ = new QWidget(this);
    auto* file = new QHBoxLayout(fileRow_);
    file->setContentsMargins(0, 0, 0, 0);
    file->setSpacing(6);
    auto* symbol = new QLabel(fileRow_);
    keepSymbol(symbol, "captions.bubble", 14, 0.6);  // in the secondary ink
    file->addWidget(symbol);
    fileName_ = InspectorWidgets::captionLabel({}, fileRow_);
    fileName_->setPalette(palette());
    // Without an explicit minimum the label would ask for the full width of its text, and a long
    // file name would keep the column from getting narrow.
    fileName_->setMinimumWidth(20);
    file->addWidget(fileName_, 1);
    unlink_ = InspectorWidgets::symbolButton("xmark", fileRow_);
    // Falls back to a character where the symbol has no icon, so the button is not blank.
    if (unlink_->icon().isNull()) unlink_->setText(QStringLiteral("✕"));
    InspectorWidgets::help(unlink_, "Unlink this subtitle file from the project");
    file->addWidget(unlink_);
    subtitles->addWidget(fileRow_);
    burnNote_ = InspectorWidgets::noteLabel("Burned in on export, using the style from the Burn In Subtitles tool.", this);
    subtitles->addWidget(burnNote_);
    ownStyleNote_ = InspectorWidgets::noteLabel("Burned in on export, using this project's own subtitle style.", this);
    subtitles->addWidget(ownStyleNote_);
    column->addLayout(subtitles);
    column->addWidget(InspectorWidgets::divider(this));
    QLabel* hint = InspectorWidgets::captionLabel(
        "Select a clip on the timeline to adjust its speed, volume, and transition. Select a shape to recolor and "
        "resize it.",
        this);
    hint->setWordWrap(true);
    column->addWidget(hint);

    connect(unlink_, &QToolButton::clicked, this, [this] { project_.unlinkSubtitles(); });
}

void InspectorProjectOverview::refresh() {
    PerfCounters::countBody("InspectorProjectOverview");
    const TimelineState& state = project_.state();
    auto next = rows(state, project_.renderSize());
    if (next != shownRows_) {
        shownRows_ = std::move(next);
        // takeAt() hands over the layout item but does not delete its widget, so both go here; the
        // labels go with the row widget as its children.
        while (QLayoutItem* item = statsLayout_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        for (const auto& [label, value] : shownRows_) {
            auto* row = new QWidget(stats_);
            auto* line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            line->addWidget(InspectorWidgets::captionLabel(label, row));
            line->addStretch(1);
            QLabel* number = InspectorWidgets::digits(row, 0);
            // These two limits lift whatever width digits() set, so the label can take the room
            // its text needs.
            number->setMinimumWidth(0);
            number->setMaximumWidth(QWIDGETSIZE_MAX);
            number->setText(QString::fromStdString(value));
            line->addWidget(number);
            statsLayout_->addWidget(row);
        }
    }
    // Only the linked file decides between the hint and the file row.
    const bool linked = state.subtitleURL.has_value();
    addHint_->setVisible(!linked);
    fileRow_->setVisible(linked);
    // The note names the style the export really takes.
    burnNote_->setVisible(linked && !state.projectSubtitleStyle);
    // With a file linked exactly one of the two notes shows, chosen by whether the project has a
    // subtitle style of its own; with none linked both are hidden.
    ownStyleNote_->setVisible(linked && state.projectSubtitleStyle);
    if (linked) {
        const QString name = QString::fromStdString(subtitleFileName(*state.subtitleURL));
        fileName_->setToolTip(name);
        // Leaves 50 pixels for what shares the line with the name and never goes below 40: a width
        // of 260 gives 210, and a width of 70 gives 40 instead of 20. The tooltip keeps the full
        // name.
        const int room = std::max(40, width() - 50);
        fileName_->setText(fileName_->fontMetrics().elidedText(name, Qt::ElideMiddle, room));
    }
}

}  // namespace tavlen
