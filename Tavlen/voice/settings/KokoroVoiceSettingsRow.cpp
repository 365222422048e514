/*
 * Shows the voice pack's state as a label, a status text, one button, a caption and a progress
 * bar, and turns a press of the button into a call on the pack. The pack holds the state; its
 * stateChanged signal leads to refresh, which moves the percentage and bar and calls rebuild only
 * when the texts, colours or size may be out of date. shownKind_ and shownFetched_ remember what
 * the texts were made for, and clearing shownKind_ forces a rebuild, as showing the row and
 * changing the language do. The pack is held by reference and must outlive the row.
 */
#include "Tavlen/voice/settings/KokoroVoiceSettingsRow.h"

#include "Tavlen/editor/widgets/UIText.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "Tavlen/voice/pack/KokoroVoiceStatus.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace tavlen {
namespace {

using Kind = KokoroVoicePack::State::Kind;

// Expects a font sized in points: Qt reports a point size of -1 for one sized in pixels, which
// cannot be scaled.
QFont scaledFont(QFont font, double factor) {
    font.setPointSizeF(font.pointSizeF() * factor);
    return font;
}

// Digits of one width, so the percentage does not jitter as it counts: the interface fonts'
// digits are tabular already; a font whose are not gives way to the fixed font.
QFont equalWidthDigits(const QFont& font) {
    // A "1" is usually the narrowest digit where digits differ in width, so comparing it with "0"
    // is enough to tell. The fixed font takes over the point size, so only the face changes.
    const QFontMetrics metrics(font);
    if (metrics.horizontalAdvance(QStringLiteral("1")) == metrics.horizontalAdvance(QStringLiteral("0"))) return font;
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPointSizeF(font.pointSizeF());
    return digits;
}

}  // namespace

// These are the starting colours; rebuild passes them through readableInk with the window's
// background before use.
QColor KokoroVoiceSettingsRow::failedColor() { return QColor(0xE0, 0x7A, 0x10); }
QColor KokoroVoiceSettingsRow::installedColor() { return QColor(0x2E, 0xA0, 0x43); }

// Builds the widgets once, with the row as their parent so that Qt deletes them with it. No text
// is set here: the closing refresh finds shownKind_ empty and so runs rebuild, which fills in
// everything for the pack's current state.
KokoroVoiceSettingsRow::KokoroVoiceSettingsRow(KokoroVoicePack& pack, QWidget* parent)
    : QWidget(parent),
      pack_(pack),
      label_(new QLabel(this)),
      status_(new QLabel(this)),
      button_(new QPushButton(this)),
      caption_(new QLabel(this)),
      progress_(new QProgressBar(this)) {
    setObjectName("voice-settings-row");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);

    // Made without a parent; addLayout below hands it to the column.
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    label_->setObjectName("voice-label");
    line->addWidget(label_, 0, Qt::AlignVCenter);
    line->addStretch(1);
    status_->setObjectName("voice-status");
    status_->setFont(scaledFont(status_->font(), 0.92));
    line->addWidget(status_, 0, Qt::AlignVCenter);
    button_->setObjectName("voice-action");
    button_->setAttribute(Qt::WA_MacSmallSize);
    button_->setFont(scaledFont(button_->font(), 0.9));
    line->addWidget(button_, 0, Qt::AlignVCenter);
    column->addLayout(line);

    caption_->setObjectName("voice-caption");
    caption_->setWordWrap(true);
    caption_->setFont(scaledFont(caption_->font(), 0.85));
    caption_->setForegroundRole(QPalette::PlaceholderText);
    caption_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    column->addWidget(caption_);

    progress_->setObjectName("voice-progress");
    // With 10,000 steps a fraction of 0.4237 puts the bar at 4237, while the text beside it reads
    // 42%.
    progress_->setRange(0, kProgressSteps);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(6);
    // Hidden until rebuild finds a download running.
    progress_->setVisible(false);
    column->addWidget(progress_);

    // The help is given as a function, not a fixed text, because its words depend on the pack's
    // state and, for a local install, on the size.
    instantHelp(button_, [this] { return helpText(); });
    connect(button_, &QPushButton::clicked, this, &KokoroVoiceSettingsRow::act);
    connect(&pack_, &KokoroVoicePack::stateChanged, this, &KokoroVoiceSettingsRow::refresh);
    refresh();
}

// The state is read at the press, not taken from the button's text, so the action fits the pack as
// it is now. The delayed install has the pack as its context object and captures only the pack: it
// still runs if the row is closed first, and is dropped if the pack is destroyed.
void KokoroVoiceSettingsRow::act() {
    switch (pack_.state().kind) {
    case Kind::downloading: pack_.cancel(); return;
    case Kind::installed: pack_.deletePack(); return;  // a folder left shows as failed, with its reason
    case Kind::failed:
    case Kind::notInstalled:
        // Started from the event loop, as its own task: a second press before it starts
        // finds the same state and joins the one install. The outcome shows in the state.
        QTimer::singleShot(0, &pack_, [pack = &pack_] { pack->install(); });
        return;
    }
}

// Reads the pack afresh on each call and keeps nothing. A failure shows the pack's own message in
// both branches; notInstalled breaks out of the switch because its text is built below it.
QString KokoroVoiceSettingsRow::helpText() const {
    const KokoroVoicePack::State& state = pack_.state();
    if (pack_.copiesFromApplication()) {
        switch (state.kind) {
        case Kind::downloading: return uiText("Stop installing; installing again continues where it stopped");
        case Kind::failed: return QString::fromStdString(state.message);
        case Kind::installed:
            return uiText("Delete Orvik's voices from this computer; AI voiceovers use the system's voices until you "
                          "install them again");
        case Kind::notInstalled: break;
        }
        // The size may be unknown, as when no manifest can be read; the text then leaves it out.
        if (const std::optional<std::string> size = KokoroVoiceStatus::packSize(pack_))
            return QString::fromStdString(localizedFormat("Install Orvik's eSpeak NG voices (about %@) for AI voiceovers", *size));
        return uiText("Install Orvik's eSpeak NG voices for AI voiceovers");
    }
    switch (state.kind) {
    case Kind::downloading: return uiText("Stop the download; downloading again continues where it stopped");
    case Kind::failed: return QString::fromStdString(state.message);
    case Kind::installed:
        return uiText("Delete Orvik's voices from this computer; AI voiceovers use the system's voices until you "
                      "download them again");
    case Kind::notInstalled: break;
    }
    return uiText("Download Orvik's voices (about 333 MB) so AI voiceovers sound natural");
}

// Runs on every state change, so it must stay cheap during a download, when the fraction changes
// again and again.
void KokoroVoiceSettingsRow::refresh() {
    PerfCounters::countBody("KokoroVoiceSettingsRow");
    const KokoroVoicePack::State& state = pack_.state();
    // While a download runs, only its percentage and bar move: the texts, colours and the size
    // read from the manifest stay as they were made when the state's kind last changed.
    const bool fetched = pack_.lastFetchedManifest().has_value();
    // The manifest can arrive while the kind stays downloading, and may bring the size for the
    // caption; comparing the kind alone would miss that. rebuild records both values, so the next
    // progress step skips it.
    if (!shownKind_ || *shownKind_ != state.kind || shownFetched_ != fetched) rebuild();
    // In the other states rebuild has already set the status text, and the bar is hidden.
    if (state.kind != Kind::downloading) return;
    status_->setText(QString::fromStdString(KokoroVoiceStatus::percentText(state.fraction)));
    // settingsProgress holds the fraction to 0 to 1 and turns NaN into 0, so the rounded value
    // stays within the bar's range.
    const double fraction = KokoroVoiceStatus::settingsProgress(state).value_or(0);
    progress_->setValue(static_cast<int>(std::lround(fraction * kProgressSteps)));
}

// Makes everything that depends on the state's kind, the language or the size. It leaves the
// percentage and the bar's value to refresh, which sets them straight after.
void KokoroVoiceSettingsRow::rebuild() {
    const KokoroVoicePack::State& state = pack_.state();
    // Recorded from the same state the texts below are made from, so refresh can tell when they no
    // longer fit.
    shownKind_ = state.kind;
    shownFetched_ = pack_.lastFetchedManifest().has_value();
    label_->setText(uiText("Orvik voices"));
    // Voices copied from the application's folder are eSpeak NG's, installed rather than downloaded.
    const bool local = pack_.copiesFromApplication();
    QString caption = local ? uiText("eSpeak NG voices for AI voiceovers, installed on this computer from Orvik's own "
                                     "folder, in English, Spanish, French, Hindi, Italian, Portuguese, Japanese and "
                                     "Chinese.")
                            : uiText("Natural voices for AI voiceovers, made on this computer, in English, Chinese and "
                                     "6 more languages. About 333 MB.");
    // Only the local caption needs the size added; the download caption already names one.
    if (local)
        if (const std::optional<std::string> size = KokoroVoiceStatus::packSize(pack_))
            caption += QLatin1Char(' ') + QString::fromStdString(localizedFormat("About %@.", *size));
    caption_->setText(caption);

    // Starts from the row's own palette, not the label's, so the colour of an earlier failed or
    // installed state does not linger.
    QPalette colours = palette();
    QPalette::ColorRole role = QPalette::PlaceholderText;
    // Scaled from the row's font, not the status label's: scaling the label's own font would
    // shrink it by another 0.92 at each rebuild.
    QFont font = scaledFont(this->font(), 0.92);
    switch (state.kind) {
    // No status text is set here, since refresh writes the percentage right after this returns.
    case Kind::downloading:
        font = equalWidthDigits(font);
        button_->setText(uiText("Stop"));
        break;
    case Kind::failed:
        status_->setText(local ? uiText("Install failed") : uiText("Download failed"));
        // The colour is set on WindowText, so the role must change with it; under PlaceholderText
        // the label would go on drawing in the muted colour.
        colours.setColor(QPalette::WindowText, AppThemes::readableInk(failedColor(), colours.color(QPalette::Window)));
        role = QPalette::WindowText;
        button_->setText(uiText("Try Again"));
        break;
    case Kind::notInstalled:
        status_->setText(local ? uiText("Not installed") : uiText("Not downloaded"));
        button_->setText(local ? uiText("Install") : uiText("Download"));
        break;
    case Kind::installed:
        status_->setText(local ? uiText("Installed") : uiText("Downloaded"));
        colours.setColor(QPalette::WindowText, AppThemes::readableInk(installedColor(), colours.color(QPalette::Window)));
        role = QPalette::WindowText;
        button_->setText(uiText("Delete"));
        break;
    }
    status_->setFont(font);
    status_->setPalette(colours);
    // Set in every state, so a label that was coloured returns to the muted role when the state no
    // longer calls for a colour.
    status_->setForegroundRole(role);
    progress_->setVisible(state.kind == Kind::downloading);
}

void KokoroVoiceSettingsRow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A pack removed, damaged or installed from outside shows as it is now.
    pack_.refreshState();
    // Cleared after the pack has looked again, so the texts are remade even if the kind is the
    // same: the size on disk may have changed while the row was hidden.
    shownKind_.reset();
    refresh();
}

void KokoroVoiceSettingsRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The kind does not change with the language, so without the reset refresh would keep the
    // texts in the old one.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) {
        shownKind_.reset();
        refresh();
    }
}

}  // namespace tavlen
