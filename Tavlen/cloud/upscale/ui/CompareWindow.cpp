/*
 * Builds the dialog's widgets once, then keeps them in step with three sources: the job or clip
 * being judged, the playback, and the user's mode, zoom and wipe. Job and project signals rebuild
 * source_ and call refresh(), while playback signals go to the handlers set up in
 * followPlayback(). Slider, button and stage input passes through the same setters that other
 * callers use, so a control and the stage cannot drift apart. Each decision acts on the project or
 * the job list first and then ends in dismiss(), which runs its steps only once.
 */
#include "Tavlen/cloud/upscale/ui/CompareWindow.h"

#include "Tavlen/cloud/upscale/UpscaleJob.h"
#include "Tavlen/cloud/upscale/UpscaleJobList.h"
#include "Tavlen/cloud/upscale/ui/CompareCostLine.h"
#include "Tavlen/cloud/upscale/ui/CompareStageView.h"
#include "Tavlen/cloud/upscale/ui/CompareTime.h"
#include "Tavlen/editor/controller/ProjectClipCommands.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "core/media/FileURL.h"
#include "model/edits/ClipSourceSwap.h"
#include "model/project/Localized.h"

#include <QApplication>
#include <QButtonGroup>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace {

// A one-line label that elides its text in the middle when it has no room for all of it.
class CompareMiddleElidedLabel final : public QLabel {
public:
    using QLabel::QLabel;
    // The tooltip holds the uncut text as well, and refresh() reads it back for the window title.
    void setFullText(const QString& text) {
        full_ = text;
        setToolTip(text);
        elide();
    }

protected:
    // Elides again from full_ at the new width, so a wider label gets back letters that a narrower
    // one had cut.
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        elide();
    }
    // QLabel's own minimum follows its text, so a long file name would hold the whole window wide;
    // 40 pixels lets the layout squeeze the label instead.
    QSize minimumSizeHint() const override { return {40, QLabel::minimumSizeHint().height()}; }

private:
    // Writes only the label's visible text and leaves full_ alone; eliding text that was already
    // elided would lose more of it with every resize.
    void elide() { QLabel::setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, std::max(0, width()))); }
    QString full_;
};

// The minimum width of both the dialog and the stage; the window may grow beyond it.
constexpr int kCompareSheetWidth = 1100;
constexpr int kCompareStageHeight = 620;
constexpr int kCompareSeekSteps = 1000;  // the seek slider counts milliseconds

QString compareText(std::string_view english) { return QString::fromStdString(localized(english)); }

// Small secondary text at nine tenths of the normal size, so 10 points become 9. The colour is a
// palette role rather than a fixed colour, so the palette set in applyTheme() reaches it without a
// further call.
QLabel* compareCaption(QWidget* parent) {
    auto* label = new QLabel(parent);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// A push button in a dialog is auto-default unless told otherwise, and Return would then press a
// focused segment. Tab focus alone means a click on a segment leaves the keyboard focus where it
// was.
QPushButton* compareSegment(const QString& title, QWidget* parent) {
    auto* button = new QPushButton(title, parent);
    button->setCheckable(true);
    button->setAutoDefault(false);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// Auto-default is off here too, so Return goes to the button that is made default explicitly:
// Replace Clip for a job with a result, Close for a clip.
QPushButton* compareButton(QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setAutoDefault(false);
    return button;
}

// The 200-point segmented control of the header: exclusive, one id per segment.
QWidget* compareSegmentedControl(QButtonGroup*& group, const std::vector<std::pair<QString, int>>& segments,
                          const char* objectName, QWidget* parent) {
    // The group is handed out through the reference but belongs to the box, so the caller's
    // pointer is good for as long as the control exists. Equal stretch shares out the 200 pixels:
    // two segments get 100 each, three about 66.
    auto* box = new QWidget(parent);
    box->setObjectName(objectName);
    box->setFixedWidth(200);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    group = new QButtonGroup(box);
    group->setExclusive(true);
    for (const auto& [title, id] : segments) {
        auto* button = compareSegment(title, box);
        // The id is the enum's integer value; setMode() and setZoom() find the button by it, and
        // idClicked casts it back.
        group->addButton(button, id);
        row->addWidget(button, 1);
    }
    return box;
}

}  // namespace

// The order matters: the source gives the playback its paths and offset, build() hands the
// playback to the stage, and refresh() and followPlayback() write to widgets that build() made.
UpscaleCompareView::UpscaleCompareView(VideoEditProject& project, UpscaleCompareTarget target, UpscaleJobList* jobs,
                                       QWidget* parent, UpscaleComparePlayback::Options playbackOptions)
    : QDialog(parent), project_(project), target_(std::move(target)), jobs_(jobs) {
    setObjectName("upscaleCompareWindow");
    setWindowModality(Qt::WindowModal);
    // The window's font reaches the sheet as it reaches the window's children.
    setAttribute(Qt::WA_WindowPropagation);
    // The shared pointer keeps the job alive after the list drops it. It stays null when the list
    // has no job with this id, and the code below allows for that.
    if (target_.kind == UpscaleCompareTarget::Kind::job && jobs_) job_ = jobs_->job(target_.id);
    source_ = target_.kind == UpscaleCompareTarget::Kind::job
                  ? Source::forJob(job_.get())
                  : Source::forClip(project_.state(), target_.id);
    // One playback for the window's whole life, from the source as it was first worked out.
    playback_ = std::make_unique<UpscaleComparePlayback>(Source::playablePath(source_.originalURL),
                                                         Source::playablePath(source_.upscaledURL), source_.offset,
                                                         std::move(playbackOptions));
    build();
    applyTheme();
    connect(&AppThemeStore::shared(), &AppThemeStore::themeChanged, this, &UpscaleCompareView::applyTheme);
    if (jobs_ && job_) {
        const platform::Uuid id = job_->id;
        // The list reports changes of all its jobs, so others are filtered out by id. The texts
        // and sizes follow the new source, but the playback keeps the files it was opened with.
        connect(jobs_, &UpscaleJobList::jobChanged, this, [this, id](const platform::Uuid& changed) {
            if (changed != id) return;
            source_ = Source::forJob(job_.get());
            refresh();
        });
    }
    // This signal names no clip, so every project change works the source out again.
    if (target_.kind == UpscaleCompareTarget::Kind::clip)
        connect(&project_, &VideoEditProject::stateChanged, this, [this] {
            source_ = Source::forClip(project_.state(), target_.id);
            refresh();
        });
    refresh();
    followPlayback();
}

UpscaleCompareView::~UpscaleCompareView() = default;

// Runs once. A job target leaves revert_, close_ and clipNote_ null; a clip target leaves
// costLine_, tryAnother_, keep_ and replace_ null. Later code must test those pointers before use.
void UpscaleCompareView::build() {
    setMinimumWidth(kCompareSheetWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 10, 16, 10);
    header->setSpacing(14);
    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    auto* title = new CompareMiddleElidedLabel(this);
    title->setObjectName("compareTitle");
    QFont headline = title->font();
    headline.setBold(true);
    title->setFont(headline);
    // refresh() casts title_ and savedAs_ back to the eliding label without a check, so both must
    // keep that type.
    title_ = title;
    header_ = compareCaption(this);
    header_->setObjectName("compareHeaderLine");
    names->addWidget(title_);
    names->addWidget(header_);
    header->addLayout(names, 1);
    header->addStretch(0);
    header->addWidget(compareSegmentedControl(modes_,
                                       {{compareText("Wipe"), static_cast<int>(UpscaleCompareMode::wipe)},
                                        {compareText("Side by side"), static_cast<int>(UpscaleCompareMode::sideBySide)}},
                                       "compareMode", this));
    // The zoom labels read the same in every language.
    header->addWidget(compareSegmentedControl(zooms_,
                                       {{QStringLiteral("Fit"), static_cast<int>(UpscaleCompareZoom::fit)},
                                        {QStringLiteral("100%"), static_cast<int>(UpscaleCompareZoom::x1)},
                                        {QStringLiteral("200%"), static_cast<int>(UpscaleCompareZoom::x2)}},
                                       "compareZoom", this));
    column->addLayout(header);

    // Stage.
    stage_ = new UpscaleCompareStageView(*playback_, this);
    stage_->setMinimumSize(kCompareSheetWidth, kCompareStageHeight);
    stage_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // A wipe moved on the picture goes through the window's setter, which also moves the slider.
    stage_->onWipe = [this](double share) { setWipe(share); };
    column->addWidget(stage_, 1);

    // Transport.
    auto* transport = new QHBoxLayout;
    transport->setContentsMargins(16, 8, 16, 8);
    transport->setSpacing(12);
    play_ = new QToolButton(this);
    play_->setObjectName("comparePlay");
    play_->setAutoRaise(true);
    instantHelp(play_, std::string("Play or pause both sides together"));
    // The click only asks for the change; the icon turns when the playback reports
    // isPlayingChanged.
    connect(play_, &QToolButton::clicked, this, [this] { playback_->togglePlay(); });
    loop_ = new QToolButton(this);
    loop_->setObjectName("compareLoop");
    loop_->setAutoRaise(true);
    loop_->setCheckable(true);
    // The theme's symbols, as the editor's transport shows them; the style's own where it has none.
    const QIcon repeat = SymbolIcon::icon("repeat");
    loop_->setIcon(repeat.isNull() ? style()->standardIcon(QStyle::SP_BrowserReload) : repeat);
    instantHelp(loop_, std::string("Loop"));
    connect(loop_, &QToolButton::toggled, this, [this](bool on) { playback_->setLoops(on); });
    timeText_ = compareCaption(this);
    timeText_->setObjectName("compareTime");
    // Fixed-pitch digits in a fixed-width label keep the running clock from shifting the seek
    // slider beside it.
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPointSizeF(timeText_->font().pointSizeF());
    timeText_->setFont(digits);
    timeText_->setFixedWidth(110);
    timeText_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    seek_ = new QSlider(Qt::Horizontal, this);
    seek_->setObjectName("compareSeek");
    // Fires for drags and keys and also for values set by showTime, hence the flag test. A value
    // of 2500 seeks to 2.5 s.
    connect(seek_, &QSlider::valueChanged, this, [this](int value) {
        if (syncingSeek_) return;
        playback_->seek(value / static_cast<double>(kCompareSeekSteps));
    });
    wipeCaption_ = compareCaption(this);
    wipeCaption_->setText(compareText("Wipe"));
    wipeSlider_ = new QSlider(Qt::Horizontal, this);
    wipeSlider_->setObjectName("compareWipe");
    // The slider counts thousandths of the picture's width: 375 is a share of 0.375.
    wipeSlider_->setRange(0, 1000);
    wipeSlider_->setFixedWidth(160);
    connect(wipeSlider_, &QSlider::valueChanged, this, [this](int value) { setWipe(value / 1000.0); });
    auto* soundNote = compareCaption(this);
    soundNote->setText(compareText("Sound from the original"));
    transport->addWidget(play_);
    transport->addWidget(loop_);
    transport->addWidget(timeText_);
    transport->addWidget(seek_, 1);
    transport->addWidget(wipeCaption_);
    transport->addWidget(wipeSlider_);
    transport->addWidget(soundNote);
    column->addLayout(transport);

    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    column->addWidget(line);

    // Decisions.
    auto* decisions = new QHBoxLayout;
    decisions->setContentsMargins(16, 16, 16, 16);
    decisions->setSpacing(12);
    auto* facts = new QVBoxLayout;
    facts->setSpacing(3);
    auto* savedAs = new CompareMiddleElidedLabel(this);
    savedAs->setObjectName("compareSavedAs");
    QFont caption = savedAs->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.9);
    savedAs->setFont(caption);
    savedAs->setForegroundRole(QPalette::PlaceholderText);
    savedAs_ = savedAs;
    facts->addWidget(savedAs_);
    const bool forJob = target_.kind == UpscaleCompareTarget::Kind::job;
    if (forJob) {
        costLine_ = new UpscaleCostLine(job_, jobs_, this);
        costLine_->setFont(caption);
        costLine_->setForegroundRole(QPalette::PlaceholderText);
        facts->addWidget(costLine_);
    } else {
        clipNote_ = compareCaption(this);
        clipNote_->setObjectName("compareClipNote");
        clipNote_->setText(compareText("The original file stays where it is."));
        facts->addWidget(clipNote_);
    }
    decisions->addLayout(facts, 1);
    if (forJob) {
        tryAnother_ = compareButton(this);
        tryAnother_->setObjectName("compareTryAnother");
        tryAnother_->setText(compareText("Try Another Model…"));
        keep_ = compareButton(this);
        keep_->setObjectName("compareKeep");
        keep_->setText(compareText("Keep Original"));
        instantHelp(keep_, std::string("Do not replace the clip; the upscaled file stays on disk"));
        replace_ = compareButton(this);
        replace_->setObjectName("compareReplace");
        replace_->setText(compareText("Replace Clip"));
        decisions->addWidget(tryAnother_);
        decisions->addWidget(keep_);
        decisions->addWidget(replace_);
        // The decisions act on the job the window opened for, even once it left the list.
        connect(tryAnother_, &QPushButton::clicked, this, [this] {
            if (job_) tryAnotherModel(*job_);
            else dismiss();
        });
        connect(keep_, &QPushButton::clicked, this, [this] {
            if (job_) keepOriginal(*job_);
            else dismiss();
        });
        // Nothing happens without a job, and refresh() keeps the button disabled in that case.
        connect(replace_, &QPushButton::clicked, this, [this] {
            if (job_) replaceClip(*job_);
        });
    } else {
        revert_ = compareButton(this);
        revert_->setObjectName("compareRevert");
        revert_->setText(compareText("Revert to Original"));
        close_ = compareButton(this);
        close_->setObjectName("compareClose");
        close_->setText(compareText("Close"));
        // Return closes the window, so a revert takes a deliberate press.
        close_->setDefault(true);
        decisions->addWidget(revert_);
        decisions->addWidget(close_);
        connect(revert_, &QPushButton::clicked, this, [this] { revertToOriginal(target_.id); });
        connect(close_, &QPushButton::clicked, this, &UpscaleCompareView::closeCompare);
    }
    column->addLayout(decisions);

    // idClicked comes from user clicks only; the setChecked() calls in the setters do not raise
    // it, so they cannot loop back here.
    connect(modes_, &QButtonGroup::idClicked, this,
            [this](int id) { setMode(static_cast<UpscaleCompareMode>(id)); });
    connect(zooms_, &QButtonGroup::idClicked, this,
            [this](int id) { setZoom(static_cast<UpscaleCompareZoom>(id)); });
    // Pushes the window's starting values into the finished widgets. The stage starts at Fit by
    // itself while zoom_ starts at 100%, so without these calls the two would disagree. They come
    // last because setMode() and setWipe() touch the transport's widgets.
    setMode(mode_);
    setZoom(zoom_);
    setWipe(wipe_);
    loop_->setChecked(playback_->loops());
}

// Rewrites everything that depends on source_ or the job and can be repeated at any time; it never
// touches the playback.
void UpscaleCompareView::refresh() {
    static_cast<CompareMiddleElidedLabel*>(title_)->setFullText(
        QString::fromStdString(localizedFormat("Compare · %@", source_.fileName)));
    // The label's own text may be elided, so the full title is taken from its tooltip.
    setWindowTitle(title_->toolTip());
    header_->setText(QString::fromStdString(source_.headerLine()));
    static_cast<CompareMiddleElidedLabel*>(savedAs_)->setFullText(
        QString::fromStdString(localizedFormat("Saved as %@", source_.fileName)));
    stage_->setVideoSize(QSizeF(source_.upscaledSize.width, source_.upscaledSize.height));
    if (costLine_) costLine_->refresh();
    if (replace_) {
        // Return presses Replace Clip only when there is a result to put in.
        const bool hasOutcome = job_ && job_->outcome.has_value();
        replace_->setEnabled(hasOutcome);
        replace_->setDefault(hasOutcome);
    }
}

// Connects the transport to the playback, then runs both handlers once, since no signal has yet
// reported the state at opening.
void UpscaleCompareView::followPlayback() {
    const auto showPlaying = [this] {
        const bool playing = playback_->isPlaying();
        const QIcon symbol = SymbolIcon::icon(playing ? "pause.fill" : "play.fill");
        play_->setIcon(symbol.isNull() ? style()->standardIcon(playing ? QStyle::SP_MediaPause : QStyle::SP_MediaPlay)
                                       : symbol);
        play_->setChecked(false);
    };
    const auto showTime = [this] {
        // The clock is written before the slider test, so it keeps running while the user holds
        // the handle, as in "1:15.3 / 2:00.0".
        timeText_->setText(QString::fromStdString(formatCompareTime(playback_->time()) + " / " +
                                                  formatCompareTime(playback_->duration())));
        // A handle under the user's finger is not pulled back to the playback's time.
        if (seek_->isSliderDown()) return;
        // Both setRange() and setValue() can raise valueChanged; without the flag each time report
        // would turn into a seek.
        syncingSeek_ = true;
        // A duration still at zero gives a range of 0 to 10 instead of an empty one. At 75.3 s the
        // range ends at 75300.
        const double most = std::max(playback_->duration(), 0.01);
        seek_->setRange(0, static_cast<int>(std::lround(most * kCompareSeekSteps)));
        seek_->setValue(static_cast<int>(std::lround(std::clamp(playback_->time(), 0.0, most) * kCompareSeekSteps)));
        syncingSeek_ = false;
    };
    connect(playback_.get(), &UpscaleComparePlayback::isPlayingChanged, this, showPlaying);
    connect(playback_.get(), &UpscaleComparePlayback::timeChanged, this, showTime);
    connect(playback_.get(), &UpscaleComparePlayback::durationChanged, this, showTime);
    connect(playback_.get(), &UpscaleComparePlayback::loopsChanged, this, [this] {
        // The comparison stops the echo between this handler and the button's toggled signal.
        if (loop_->isChecked() != playback_->loops()) loop_->setChecked(playback_->loops());
    });
    showPlaying();
    showTime();
}

void UpscaleCompareView::applyTheme() {
    setPalette(AppThemes::palette(AppThemeStore::shared().theme(), QApplication::palette()));
}

void UpscaleCompareView::setMode(UpscaleCompareMode mode) {
    mode_ = mode;
    // Needed for calls that do not come from the button itself; the exclusive group then unchecks
    // the other segment.
    if (auto* button = modes_->button(static_cast<int>(mode))) button->setChecked(true);
    stage_->setMode(mode);
    // The wipe's slider and caption belong to the wipe only; they come back with the same share.
    const bool wipe = mode == UpscaleCompareMode::wipe;
    wipeCaption_->setVisible(wipe);
    wipeSlider_->setVisible(wipe);
}

void UpscaleCompareView::setZoom(UpscaleCompareZoom zoom) {
    zoom_ = zoom;
    if (auto* button = zooms_->button(static_cast<int>(zoom))) button->setChecked(true);
    stage_->setZoom(zoom);
}

void UpscaleCompareView::setWipe(double share) {
    // std::clamp lets a NaN through, and rounding one to an integer has no defined result, so such
    // a share is dropped and the old one stays.
    if (!std::isfinite(share)) return;
    wipe_ = std::clamp(share, 0.0, 1.0);
    stage_->setWipe(wipe_);
    const int value = static_cast<int>(std::lround(wipe_ * 1000));
    if (wipeSlider_->value() != value) {
        // The slider holds whole thousandths. Without the blocker a share of 0.12345 would set it
        // to 123, and its signal would call back with 0.123 and overwrite the finer value.
        const QSignalBlocker quiet(wipeSlider_);
        wipeSlider_->setValue(value);
    }
}

void UpscaleCompareView::dismiss() {
    if (dismissed_) return;
    // Set before the calls below, so a call that leads back here while they run returns at once.
    dismissed_ = true;
    playback_->seek(playback_->time());  // stops both sides and the sound at once
    UpscaleActivity& activity = this->activity();
    // Cleared only while it still names this window's target; a target set since then for another
    // comparison is left alone.
    if (activity.compare() && *activity.compare() == target_) activity.setCompare(std::nullopt);
    // Calls done() directly because reject() is overridden to come back here, where the flag would
    // stop it and the window would stay open. Every decision therefore ends with the result
    // Rejected, which cannot tell them apart.
    QDialog::done(QDialog::Rejected);
}

UpscaleActivity& UpscaleCompareView::activity() const {
    return jobs_ ? jobs_->activity() : UpscaleActivity::shared();
}

void UpscaleCompareView::reject() { closeCompare(); }

void UpscaleCompareView::closeCompare() { dismiss(); }

// Does nothing and leaves the window open while the job has no outcome.
void UpscaleCompareView::replaceClip(UpscaleJob& job) {
    if (!job.outcome) return;
    const UpscaleOutcome& outcome = *job.outcome;
    ClipSourceSwap::Replacement replacement;
    replacement.url = FileURL::fromPath(outcome.file);
    replacement.info = outcome.info;
    replacement.record = outcome.record;
    // Asked for afresh from the original's URL and the project's present state, not read from
    // job.clipIDs.
    const std::vector<platform::Uuid> ids = ClipSourceSwap::clipIDs(job.request.originalURL, project_.state());
    std::vector<platform::Uuid> changed;
    // Every covered clip switches in one undo step.
    project_.mutate([&](TimelineState& state) { changed = ClipSourceSwap::apply(replacement, ids, state); });
    // A swap that changed no clip still takes the job off the list and closes the window; the
    // notice is what tells the user.
    if (changed.empty())
        project_.setNotice(localized("No clip in this project could be replaced; the upscaled file was kept."));
    if (jobs_) jobs_->remove(job);
    dismiss();
}

// Only the list's entry goes.
void UpscaleCompareView::keepOriginal(UpscaleJob& job) {
    // The project is not touched and the upscaled file stays on disk.
    if (jobs_) jobs_->remove(job);
    dismiss();
}

void UpscaleCompareView::tryAnotherModel(UpscaleJob& job) {
    // Copied before the removal, so the ids do not depend on the job outliving its place in the
    // list.
    const std::vector<platform::Uuid> clips = job.clipIDs;
    if (jobs_) jobs_->remove(job);
    dismiss();
    // Set after dismiss(), when this window's compare target is already cleared. Only the first
    // clip is passed on; a job without clips just closes the window.
    if (!clips.empty()) activity().setPanel(UpscalePanelTarget{clips.front()});
}

// The window closes whether or not the revert worked; a failure leaves a notice in the project.
void UpscaleCompareView::revertToOriginal(const platform::Uuid& clipID) {
    if (!ProjectClipCommands::revertUpscale(project_, clipID))
        project_.setNotice(localized("The original file could not be found."));
    dismiss();
}

}  // namespace tavlen
