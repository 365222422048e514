/*
 * Shows a command line as selectable text under a header that folds it away, and copies it on
 * request. Both setters end in setCommandLine(), which stores the command in shown_ and redraws
 * only when it differs. The label and the clipboard take their text from the same commandLine()
 * call, so they agree. Text and fold state reach the widgets through refresh(), captions through
 * retranslate().
 */
#include "Tavlen/tools/queueviews/CommandPreview.h"

#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/editor/widgets/UIText.h"
#include "Tavlen/media/tooltips/InstantHelp.h"

#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavlen {

// shown_ starts from the member executableName_, as the parameter has already been moved from;
// this needs executableName_ declared before shown_. Until a command is set, the line shows the
// executable alone.
CommandPreview::CommandPreview(std::string executableName, bool isExpanded, QWidget* parent)
    : QWidget(parent), executableName_(std::move(executableName)), shown_{executableName_, {}, std::nullopt},
      expanded_(isExpanded) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    header_ = new QToolButton(this);
    header_->setObjectName("commandPreviewHeader");
    header_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    header_->setAutoRaise(true);
    QFont hf = header_->font();
    hf.setPixelSize(12);
    header_->setFont(hf);
    column->addWidget(header_, 0, Qt::AlignLeft);

    content_ = new QWidget(this);
    auto* inner = new QVBoxLayout(content_);
    inner->setContentsMargins(0, 4, 0, 0);
    inner->setSpacing(8);

    line_ = new QLabel(content_);
    line_->setObjectName("commandLine");
    line_->setTextFormat(Qt::PlainText);
    line_->setWordWrap(false);
    line_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont mono = line_->font();
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setPixelSize(11);
    line_->setFont(mono);
    line_->setContentsMargins(8, 8, 8, 8);
    line_->setStyleSheet(QStringLiteral("QLabel#commandLine { background: rgba(128, 128, 128, 0.12); border-radius: 6px; }"));
    scroll_ = new QScrollArea(content_);
    scroll_->setObjectName("commandLineScroll");
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidget(line_);
    // The label keeps its own size and scrolls sideways in the area, which is why refresh() has to
    // size it by hand.
    scroll_->setWidgetResizable(false);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    inner->addWidget(scroll_);

    copy_ = new QPushButton(content_);
    copy_->setObjectName("copyCommand");
    copy_->setIcon(SymbolIcon::icon("doc.on.doc"));
    QFont bf = copy_->font();
    bf.setPixelSize(11);
    copy_->setFont(bf);
    instantHelp(copy_, std::string("Copy the ffmpeg command to the clipboard"));
    inner->addWidget(copy_, 0, Qt::AlignLeft);
    column->addWidget(content_);

    connect(header_, &QToolButton::clicked, this, [this] { setExpanded(!expanded_); });
    connect(copy_, &QPushButton::clicked, this, [this] { copyCommand(); });
    // Both calls write to widgets made above, so they come last; the captions have no text before
    // this.
    retranslate();
    refresh();
}

void CommandPreview::setCommand(const FFmpegCommand& command) {
    setCommandLine({executableName_, FFmpegArgumentBuilder::arguments(command), std::nullopt});
}

void CommandPreview::setCommandLine(CommandLine line) {
    // Callers may pass the same command again and again; an equal one costs no new text or layout.
    if (line == shown_) return;
    shown_ = std::move(line);
    refresh();
}

std::string CommandPreview::commandLine() const { return shown_.text(); }

void CommandPreview::copyCommand() const {
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard) return;
    clipboard->clear();
    clipboard->setText(QString::fromStdString(commandLine()));
}

void CommandPreview::setExpanded(bool expanded) {
    expanded_ = expanded;
    refresh();
}

void CommandPreview::refresh() {
    PerfCounters::countBody("CommandPreview");
    header_->setArrowType(expanded_ ? Qt::DownArrow : Qt::RightArrow);
    content_->setVisible(expanded_);
    line_->setText(QString::fromStdString(commandLine()));
    // Without this the label would keep the size of the previous text, and a longer command would
    // be cut off.
    line_->adjustSize();
    // The horizontal bar is set to be always on, so its height is always added: a label of 30
    // pixels and a bar of 14 give 30 + 14 + 2 = 46.
    scroll_->setFixedHeight(line_->sizeHint().height() + scroll_->horizontalScrollBar()->sizeHint().height() + 2);
}

void CommandPreview::retranslate() {
    header_->setText(uiText("Equivalent ffmpeg command"));
    copy_->setText(uiText("Copy command"));
}

void CommandPreview::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Only the two captions depend on the language; the command line stays as it is.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) retranslate();
}

}  // namespace tavlen
