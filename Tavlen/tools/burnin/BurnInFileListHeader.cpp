/*
 * Lays out a title, two hint sentences and a button in one row, and works out by measuring which
 * hints there is room for. Changes of the language, the width or the empty state each end in
 * fitHint, which compares the width of the row with the size hints of what stands in it. The
 * button only calls the function handed in at construction, so the widget itself adds no files.
 */
#include "Tavlen/tools/burnin/BurnInFileListHeader.h"

#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/editor/widgets/ToneInk.h"
#include "Tavlen/editor/widgets/UIText.h"
#include "Tavlen/media/tooltips/InstantHelp.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace tavlen {

namespace {
constexpr int kHeaderSpacing = 8;
}

BurnInFileListHeader::BurnInFileListHeader(bool isEmpty, std::function<void()> chooseFiles, QWidget* parent)
    : QWidget(parent), isEmpty_(isEmpty), chooseFiles_(std::move(chooseFiles)) {
    setObjectName("burnInFileListHeader");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(kHeaderSpacing);
    title_ = new QLabel(this);
    title_->setObjectName("fileListTitle");
    QFont tf = title_->font();
    tf.setBold(true);
    title_->setFont(tf);
    row->addWidget(title_);
    // Captions in the secondary and the tertiary ink, kept readable on the row in each theme.
    const auto captionLabel = [this](const char* name, double alpha) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        QFont f = l->font();
        f.setPixelSize(11);
        l->setFont(f);
        keepSecondaryInk(l, alpha);
        // Shown only where it fits whole, so it never holds the row wider than the window.
        l->setMinimumWidth(1);
        return l;
    };
    hint_ = captionLabel("dropHint", 0.6);
    pairing_ = captionLabel("pairingHint", 0.45);
    row->addWidget(hint_);
    row->addWidget(pairing_);
    row->addStretch(1);
    add_ = new QPushButton(this);
    add_->setObjectName("addFiles");
    add_->setAttribute(Qt::WA_MacSmallSize);
    instantHelp(add_, std::string("Pick videos to burn subtitles into"));
    row->addWidget(add_);
    connect(add_, &QPushButton::clicked, this, [this] {
        if (chooseFiles_) chooseFiles_();
    });
    // Texts come last: retranslate writes to all four widgets and then measures them, so they must
    // exist by now.
    retranslate();
}

void BurnInFileListHeader::setEmpty(bool isEmpty) {
    if (isEmpty_ == isEmpty) return;
    isEmpty_ = isEmpty;
    fitHint();
}

void BurnInFileListHeader::fitHint() {
    PerfCounters::countBody("BurnInFileListHeader");
    const QMargins m = contentsMargins() + layout()->contentsMargins();
    // What is taken whatever the hints do: the margins, the title, the button and two gaps. With
    // 24 of margins, a title of 130, a button of 80 and 16 of gaps, a row 600 wide leaves a room
    // of 350.
    const int fixed = m.left() + m.right() + title_->sizeHint().width() + add_->sizeHint().width() + kHeaderSpacing * 2;
    const int room = width() - fixed;
    const int first = hint_->sizeHint().width() + kHeaderSpacing;
    const int both = first + pairing_->sizeHint().width() + kHeaderSpacing;
    // Size hints are compared, not present widths, so the answer does not depend on what is
    // visible now. In a room of 350, hints of 220 and 260 need 228 and then 496, so only the first
    // shows.
    hint_->setVisible(isEmpty_ && room >= first);
    pairing_->setVisible(isEmpty_ && room >= both);
}

void BurnInFileListHeader::retranslate() {
    title_->setText(uiText("Videos and subtitles"));
    hint_->setText(uiText("Drop a video and its subtitle file here."));
    pairing_->setText(uiText("Files with matching names are paired automatically."));
    add_->setText(uiText("Add Files…"));
    // The new texts have new widths, so the fit has to be worked out again.
    fitHint();
}

void BurnInFileListHeader::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitHint();
}

void BurnInFileListHeader::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) retranslate();
}

}  // namespace tavlen
