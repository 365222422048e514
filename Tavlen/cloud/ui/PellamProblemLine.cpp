/*
 * Shows one account problem as a line of text, with a download link or a permission button where
 * the kind of problem calls for it. The owner hands a problem to setProblem(), which stores it and
 * lets refresh() derive the words and the visibility of both controls from it. A language or
 * locale change runs the same refresh(), so the stored problem is worded anew.
 */
#include "Tavlen/cloud/ui/PellamProblemLine.h"

#include "Tavlen/cloud/account/PellamCloudAccount.h"
#include "Tavlen/cloud/key/PellamKey.h"
#include "Tavlen/cloud/ui/PellamLinkButton.h"
#include "Tavlen/editor/widgets/UIText.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "Tavlen/editor/widgets/ToneInk.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavlen {

namespace {

QString problemWords(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

PellamProblemLine::PellamProblemLine(PellamCloudAccount& account, QWidget* parent)
    : QWidget(parent),
      account_(account),
      message_(new QLabel(this)),
      download_(new PellamLinkButton(this)),
      allow_(new QPushButton(this)) {
    setObjectName("pellam-problem");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    message_->setObjectName("pellam-problem-text");
    message_->setWordWrap(true);
    // Some messages come ready-made inside the problem. As plain text, a "<b>" in one shows as
    // typed instead of being read as markup.
    message_->setTextFormat(Qt::PlainText);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QFont caption = message_->font();
    // A tenth smaller than the label's own font, so 10 points become 9; the download link gets the
    // same font below.
    caption.setPointSizeF(caption.pointSizeF() * 0.9);
    message_->setFont(caption);
    // Orange in both themes: a warning, not an error.
    keepToneInk(message_, QColor(0xE0, 0x7B, 0x00));
    column->addWidget(message_);
    download_->setObjectName("pellam-download");
    download_->setFont(caption);
    // Without the alignment the link would be stretched over the full width of the column.
    column->addWidget(download_, 0, Qt::AlignLeft);
    allow_->setObjectName("pellam-allow");
    column->addWidget(allow_, 0, Qt::AlignLeft);
    instantHelp(allow_, std::string("Let the desktop keyring ask you to unlock it, so that Orvik may read the key"));
    // The check runs on the account's worker; the keyring may ask the user to unlock it there.
    connect(allow_, &QPushButton::clicked, this, [this] { account_.check(true); });
    refresh();
}

void PellamProblemLine::setProblem(const PellamProblem& problem) {
    // problem_ starts empty and an empty optional equals no problem, so the first call gets
    // through. No call empties it again: an owner with nothing to report hides the whole line.
    if (problem_ == problem) return;
    problem_ = problem;
    refresh();
}

// Static and free of widget state, so the words can be had without a line on screen. Texts from
// the problem are shown as they came, while those written here go through the translation.
QString PellamProblemLine::text(const PellamProblem& problem) {
    using Kind = PellamProblem::Kind;
    switch (problem.kind) {
    // Joined with one space: a message "Key refused." becomes "Key refused. Paste a new key."
    case Kind::keyRejected: return problemWords(problem.message) + QLatin1Char(' ') + uiText("Paste a new key.");
    case Kind::updateRequired:
    case Kind::unreachable:
    case Kind::keychain: return problemWords(problem.message);
    case Kind::needsKeychainPermission:
        return uiText("The desktop keyring needs your permission before Orvik can read the key.");
    case Kind::notAKey:
        return problemWords(localizedFormat("This does not look like a Pellam key. Pellam keys start with %@.", kPellamKeyPrefix));
    }
    // Reached only by a kind that none of the cases names; the line then has no words.
    return {};
}

void PellamProblemLine::refresh() {
    PerfCounters::countBody("PellamProblemLine");
    using Kind = PellamProblem::Kind;
    message_->setText(problem_ ? text(*problem_) : QString());
    // The order of the tests matters, as each guards the next, and the dereferences in the
    // following line rely on the result. An update demand without an address shows its words but
    // no link.
    const bool hasDownload = problem_ && problem_->kind == Kind::updateRequired && problem_->downloadURL;
    if (hasDownload) download_->setLink(uiText("Download Orvik"), problemWords(*problem_->downloadURL));
    download_->setVisible(hasDownload);
    allow_->setText(uiText("Allow…"));
    allow_->setVisible(problem_ && problem_->kind == Kind::needsKeychainPermission);
}

void PellamProblemLine::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) refresh();
}

}  // namespace tavlen
