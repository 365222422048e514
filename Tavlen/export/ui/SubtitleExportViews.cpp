/*
 * Two subtitle widgets of the export panel and the caption line both are built from. The widgets
 * edit one options object that they hold by reference, so the caller's object must outlive them. A
 * user's click changes the options first, then refreshes the widget, then emits optionsChanged so
 * that the owner can follow. State flows the other way through setExportState and setTarget, which
 * store a copy and redraw from it. The refresh methods derive what is shown from the stored state
 * and options, so calling them again is harmless.
 */
#include "Tavlen/export/ui/SubtitleExportViews.h"
#include "Tavlen/editor/widgets/UIText.h"

#include "model/project/Localized.h"
#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "model/timeline/SubtitleVisibleCues.h"
#include "Tavlen/editor/widgets/ElidedLabel.h"
#include "Tavlen/export/ui/ReplaceQuestion.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "Tavlen/editor/widgets/ToneInk.h"

#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavlen {
namespace {

// The length is passed along, so the view need not end in a null character.
QString q(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

// The size is relative to the label's own font: a 10 point label becomes 9 points. Calling it
// twice on one label would shrink it twice.
void captionFont(QWidget* label) {
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
}

const QColor kOrange(0xd9, 0x82, 0x2b);
const QColor kRed(0xd0, 0x30, 0x30);

}  // namespace

// With elided set, elided_ and text_ point at the same label; otherwise elided_ stays null, and
// that is how the other methods tell the two kinds apart. The tone is applied last, because
// setTone needs text_ and ends in paintSymbol, which needs icon_ as well.
SymbolCaption::SymbolCaption(Tone tone, bool elided, QWidget* parent) : QWidget(parent), tone_(tone) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    icon_ = new QLabel(this);
    icon_->setObjectName(QStringLiteral("symbol"));
    icon_->setAlignment(Qt::AlignTop);
    if (elided) {
        elided_ = new ElidedLabel(this);
        elided_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        text_ = elided_;
    } else {
        text_ = new QLabel(this);
        text_->setWordWrap(true);
        text_->setTextFormat(Qt::PlainText);
    }
    text_->setObjectName(QStringLiteral("text"));
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    captionFont(text_);
    row->addWidget(icon_, 0, Qt::AlignTop);
    row->addWidget(text_, 1);
    // A line of its own height: the symbol stays beside the first line of the text.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    // A hidden widget takes no room in the layout, so a caption without a symbol starts at the
    // left edge. paintSymbol shows the icon once there is a picture for it.
    icon_->hide();
    setTone(tone);
}

// A null symbol is stored as an empty string and means a caption without a picture. The text of an
// eliding label goes in through setFullText, so that text() can give back the whole line and not a
// shortened one.
void SymbolCaption::setContent(const char* symbol, const QString& text) {
    symbol_ = symbol ? symbol : "";
    if (elided_) elided_->setFullText(text);
    else text_->setText(text);
    paintSymbol();
}

QString SymbolCaption::text() const { return elided_ ? elided_->fullText() : text_->text(); }

// The tone decides both the ink of the text and the tint of the symbol. The symbol is a finished
// pixmap that does not follow its label, so it has to be painted again after each change of tone.
void SymbolCaption::setTone(Tone tone) {
    tone_ = tone;
    if (tone == Tone::secondary) {
        // The palette's own secondary ink, so it follows the theme.
        text_->setForegroundRole(QPalette::PlaceholderText);
    } else {
        keepToneInk(text_, tone == Tone::warning ? kOrange : kRed);
        // An earlier secondary tone would have left the role at PlaceholderText, and the text
        // would go on being drawn in that grey.
        text_->setForegroundRole(QPalette::WindowText);
    }
    paintSymbol();
}

// The text follows a new theme through its palette role, but the symbol's colour is baked into its
// pixmap. The base class handles the event first, then the symbol is tinted again.
void SymbolCaption::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) paintSymbol();
}

// Redraws the symbol from symbol_, the text's font and the text's ink. An empty name, an unknown
// symbol or an empty pixmap hides the icon, so the caption falls back to plain text.
void SymbolCaption::paintSymbol() {
    if (!icon_ || !text_) return;  // still being built
    const QIcon icon = symbol_.empty() ? QIcon() : SymbolIcon::icon(symbol_);
    if (icon.isNull()) {
        icon_->clear();
        icon_->hide();
        return;
    }
    // The symbol in the ink of its text.
    const int side = text_->fontMetrics().height();
    // The side is one line of the caption's text, so the symbol grows with the font. The device
    // pixel ratio keeps it sharp on a scaled display.
    QPixmap pm = icon.pixmap(QSize(side, side), devicePixelRatioF());
    if (pm.isNull()) {
        icon_->hide();
        return;
    }
    QPainter tint(&pm);
    // SourceIn keeps the transparency of the symbol and replaces its colour, so the filled
    // rectangle shows only where the symbol was drawn.
    tint.setCompositionMode(QPainter::CompositionMode_SourceIn);
    tint.fillRect(pm.rect(), text_->palette().color(text_->foregroundRole()));
    // The painter has to let go of the pixmap before the label takes it.
    tint.end();
    icon_->setPixmap(pm);
    icon_->show();
}

SubtitleBurnInToggle::SubtitleBurnInToggle(SubtitleExportOptions& options, QWidget* parent)
    : QWidget(parent), options_(options) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    toggle_ = new QCheckBox(uiText("Burn subtitles into the video"), this);
    toggle_->setObjectName(QStringLiteral("burnIn"));
    status_ = new SymbolCaption(SymbolCaption::Tone::secondary, false, this);
    status_->setObjectName(QStringLiteral("burnInStatus"));
    layout->addWidget(toggle_);
    layout->addWidget(status_);
    connect(toggle_, &QCheckBox::toggled, this, [this](bool on) {
        // refresh sets the check box from the options, which fires this signal again when the
        // state differs. By then the values agree, so the handler stops here and optionsChanged is
        // not emitted for a change that came from code.
        if (options_.burnIn == on) return;
        options_.burnIn = on;
        refresh();
        emit optionsChanged();
    });
    refresh();
}

void SubtitleBurnInToggle::setExportState(const TimelineState& state) {
    state_ = state;
    refresh();
}

// isHidden asks about the line's own flag, not whether it is on screen. The text can therefore be
// read even while the surrounding panel is closed.
QString SubtitleBurnInToggle::statusText() const { return status_->isHidden() ? QString() : status_->text(); }

// Shows the toggle only for a timeline with subtitles, and the status line only while burning in
// is switched on. The line's text is brought up to date even while it is hidden, so it is right as
// soon as it appears.
void SubtitleBurnInToggle::refresh() {
    PerfCounters::countBody("SubtitleBurnInToggle");
    setVisible(state_.subtitle.has_value());
    toggle_->setChecked(options_.burnIn);
    status_->setVisible(options_.burnIn);
    // An empty choice means that no subtitle track is visible. The toggle stays checked then, and
    // the line turns into a warning instead.
    const auto choice = SubtitleVisibleCues::visibleTrackChoice(state_);
    if (!choice) {
        status_->setTone(SymbolCaption::Tone::warning);
        status_->setContent("eye.slash", uiText("Every subtitle track is hidden — nothing will be burned."));
        return;
    }
    // The line names the style the export takes: the project's own when it has one.
    const bool own = state_.projectSubtitleStyle.has_value();
    QString text;
    switch (*choice) {
        case SubtitleTrackChoice::original:
            text = uiText(own ? "Burning the original track, with this project's own subtitle style."
                              : "Burning the original track, with the Burn In tool's style.");
            break;
        case SubtitleTrackChoice::translation:
            text = uiText(own ? "Burning the translated track, with this project's own subtitle style."
                              : "Burning the translated track, with the Burn In tool's style.");
            break;
        case SubtitleTrackChoice::bilingual:
            text = uiText(own ? "Burning both subtitle tracks, with this project's own subtitle style."
                              : "Burning both subtitle tracks, with the Burn In tool's style.");
            break;
    }
    // The tone is set back here because an earlier refresh may have left the line as a warning.
    status_->setTone(SymbolCaption::Tone::secondary);
    status_->setContent("captions.bubble", text);
}

SubtitleFilesExport::SubtitleFilesExport(SubtitleExportOptions& options, QWidget* parent)
    : QWidget(parent), options_(options) {
    // The default question is a message box over this widget; setConfirm puts another one in its
    // place.
    confirm_ = [this](const QString& title, const QString& message) { return askToReplace(this, title, message); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(18);
    grid->setVerticalSpacing(6);
    int index = 0;
    for (const auto& [item, label] : SubtitleExportOptions::offeredItems()) {
        auto* box = new QCheckBox(uiText(label), this);
        box->setObjectName(q(item.id()));
        // Two boxes to a row: the item with index 3 lands in row 1, column 1.
        grid->addWidget(box, index / 2, index % 2, Qt::AlignLeft);
        ++index;
        // The handler outlives the loop, so it captures a copy of the item and not the loop's
        // reference.
        const SubtitleExportOptions::FileItem it = item;
        connect(box, &QCheckBox::toggled, this, [this, it](bool on) {
            if (on == options_.files.contains(it)) return;
            if (on) options_.files.insert(it);
            else options_.files.erase(it);
            refresh();
            emit optionsChanged();
        });
        boxes_.emplace_back(item, box);
    }
    // The empty third column takes the spare width, which keeps the two columns of boxes together
    // at the left.
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);
    auto* note = new SymbolCaption(SymbolCaption::Tone::secondary, false, this);
    note->setObjectName(QStringLiteral("savedNote"));
    note->setContent(nullptr, uiText("Saved into the export folder above, named after the title."));
    layout->addWidget(note);
    conflict_ = new SymbolCaption(SymbolCaption::Tone::warning, false, this);
    conflict_->setObjectName(QStringLiteral("conflict"));
    layout->addWidget(conflict_);
    auto* row = new QHBoxLayout;
    export_ = new QPushButton(uiText("Export Subtitle Files"), this);
    export_->setObjectName(QStringLiteral("exportSubtitles"));
    instantHelp(export_, "Write the checked subtitle files into the export folder");
    // Without this the button could take over the Return key in a dialog while it has the focus.
    export_->setAutoDefault(false);
    export_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(export_, &QPushButton::clicked, this, &SubtitleFilesExport::requestExport);
    writtenLabel_ = new SymbolCaption(SymbolCaption::Tone::secondary, true, this);
    writtenLabel_->setObjectName(QStringLiteral("written"));
    row->addWidget(export_);
    row->addWidget(writtenLabel_, 1, Qt::AlignVCenter);
    row->addStretch(0);
    layout->addLayout(row);
    error_ = new SymbolCaption(SymbolCaption::Tone::error, false, this);
    error_->setObjectName(QStringLiteral("writeError"));
    // Room for two lines and two pixels more: a line spacing of 15 gives 32. A long error message
    // cannot stretch the panel.
    error_->setMaximumHeight(error_->textLabel()->fontMetrics().lineSpacing() * 2 + 2);
    layout->addWidget(error_);
    refresh();
}

void SubtitleFilesExport::setTarget(const TimelineState& state, const std::filesystem::path& folder,
                                    const std::string& stem) {
    state_ = state;
    folder_ = folder;
    stem_ = stem;
    // The language guess runs only when what it reads changed.
    SubtitleFileLanguage::Inputs inputs(state_);
    // The first call finds inputs_ empty and computes the languages. They are built before the
    // inputs are moved into the cache, and refresh comes last because targets() reads them.
    if (!inputs_ || *inputs_ != inputs) {
        languages_ = SubtitleFileLanguage(inputs);
        inputs_ = std::move(inputs);
    }
    refresh();
}

// Worked out anew from the options and the last target on each call. The conflict note, the
// question and the writing all use it, so they agree on the file names.
std::vector<SubtitleFilesPlan::Target> SubtitleFilesExport::targets() const {
    return SubtitleFilesPlan::targets(options_, state_, folder_, stem_, languages_);
}

// Asks once for all files that already exist, and goes straight to writing when there are none. A
// refusal leaves the files and the results of the last write as they were.
void SubtitleFilesExport::requestExport() {
    const auto existing = SubtitleFilesPlan::existing(targets());
    if (!existing.empty() &&
        !confirm_(q(SubtitleFilesPlan::replaceTitle(existing)), q(SubtitleFilesPlan::replaceMessage(existing, folder_))))
        return;
    writeFiles();
}

// Writes without asking; requestExport is the way in that asks first. The result replaces that of
// the last write, and it can hold written files together with an error, in which case both are
// shown.
void SubtitleFilesExport::writeFiles() {
    writeError_.reset();
    const auto result = SubtitleFilesPlan::write(targets(), state_);
    written_ = result.written;
    writeError_ = result.error;
    refresh();
}

void SubtitleFilesExport::refresh() {
    PerfCounters::countBody("SubtitleFilesExport");
    setVisible(state_.subtitle.has_value());
    const bool translation = SubtitleFilesPlan::hasTranslation(state_);
    for (auto& [item, box] : boxes_) {
        // Setting a box from the options would otherwise run its toggled handler in the middle of
        // this loop.
        const QSignalBlocker quiet(box);
        box->setChecked(options_.files.contains(item));
        // A timeline without a translation greys these boxes out but leaves their checks in the
        // options, so the choice returns with the translation.
        if (item.track == SubtitleTrackChoice::translation) box->setEnabled(translation);
    }
    const auto planned = targets();
    // The note is built from the existing targets and the files of the last write, whereas the
    // question in requestExport covers every existing target.
    const auto pending = SubtitleFilesPlan::pending(SubtitleFilesPlan::existing(planned), written_);
    conflict_->setVisible(!pending.empty());
    conflict_->setContent("exclamationmark.triangle.fill",
                          pending.empty() ? QString() : q(SubtitleFilesPlan::conflictNote(pending)));
    export_->setEnabled(!planned.empty());
    QStringList names;
    for (const auto& file : written_) names << q(file.filename().string());
    writtenLabel_->setVisible(!written_.empty());
    writtenLabel_->setContent("checkmark.circle.fill", names.join(QStringLiteral(", ")));
    error_->setVisible(writeError_.has_value());
    error_->setContent(nullptr, q(writeError_.value_or("")));
}

}  // namespace tavlen
