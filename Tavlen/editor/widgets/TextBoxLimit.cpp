#include "Tavlen/editor/widgets/TextBoxLimit.h"

#include "core/coding/TextLimit.h"
#include "model/project/Localized.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QValidator>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <memory>

namespace tavlen::TextBoxLimit {

namespace {

constexpr qsizetype kMost = static_cast<qsizetype>(TextLimit::mostCharacters);

bool pairs(const QString& text, qsizetype at) {
    return at > 0 && text[at].isLowSurrogate() && text[at - 1].isHighSurrogate();
}

// Characters of the text: a surrogate pair counts once.
qsizetype characters(const QString& text) {
    qsizetype count = 0;
    for (qsizetype at = 0; at < text.size(); ++at) count += !pairs(text, at);
    return count;
}

// What to leave out of `text` (past the bound) so that it holds the bound again: the end of what
// came in at [from, to), or, when that is not enough, everything past the first characters.
struct Cut {
    qsizetype from = 0, to = 0;
};
Cut cutOf(const QString& text, qsizetype from, qsizetype to) {
    from = std::clamp<qsizetype>(from, 0, text.size());
    to = std::clamp<qsizetype>(to, from, text.size());
    qsizetype excess = characters(text) - kMost;
    qsizetype start = to;
    while (start > from && excess > 0) {
        --start;
        if (pairs(text, start) && start - 1 >= from) --start;
        --excess;
    }
    if (excess <= 0) return {start, to};
    qsizetype at = 0;
    for (qsizetype kept = 0; at < text.size() && kept < kMost; ++at) kept += !pairs(text, at);
    while (at < text.size() && pairs(text, at)) ++at;
    return {at, text.size()};
}

}  // namespace

std::string heldSentence() {
    return localizedFormat("A text holds at most %@ characters; the rest of what came in was left out.",
                           TextLimit::shownCount(TextLimit::mostCharacters));
}

void hold(QPlainTextEdit& box, Said said) {
    // Where the last change came in, from the document's own account of it.
    auto change = std::make_shared<std::pair<int, int>>(0, 0);
    QObject::connect(box.document(), &QTextDocument::contentsChange, &box,
                     [change](int at, int, int added) { *change = {at, added}; });
    QObject::connect(&box, &QPlainTextEdit::textChanged, &box, [&box, change, said = std::move(said)] {
        QTextDocument& document = *box.document();
        // The count holds the closing paragraph mark; a character takes one or two units.
        if (document.characterCount() - 1 <= kMost) return;
        const QString text = box.toPlainText();
        if (characters(text) <= kMost) return;
        const Cut cut = cutOf(text, change->first, qsizetype(change->first) + change->second);
        QTextCursor cursor(&document);
        // One step with what came in: an undo takes both back.
        cursor.joinPreviousEditBlock();
        cursor.setPosition(static_cast<int>(cut.from));
        cursor.setPosition(static_cast<int>(cut.to), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        cursor.endEditBlock();
        if (said) said(heldSentence());
    });
}

// A line box checks each change before it takes it: what it takes is held already, so its own
// change signals (and whoever edits a text from them) never carry more than the bound.
class HeldLine : public QValidator {
public:
    HeldLine(QLineEdit& box, Said said) : QValidator(&box), before_(box.text()), said_(std::move(said)) {
        QObject::connect(&box, &QLineEdit::textChanged, this, [this](const QString& text) { before_ = text; });
    }

    State validate(QString& text, int& cursor) const override {
        if (text.size() <= kMost || characters(text) <= kMost) return Acceptable;
        // What came in is what differs from before, and it ends at the cursor.
        const qsizetype shorter = std::min(text.size(), before_.size());
        qsizetype head = 0;
        while (head < shorter && head < cursor && text[head] == before_[head]) ++head;
        qsizetype tail = 0;
        while (tail < shorter - head && text[text.size() - 1 - tail] == before_[before_.size() - 1 - tail]) ++tail;
        // Never between the halves of a pair.
        if (pairs(text, head)) --head;
        if (tail > 0 && pairs(text, text.size() - tail)) --tail;
        const Cut cut = cutOf(text, head, text.size() - tail);
        text = text.left(cut.from) + text.mid(cut.to);
        cursor = static_cast<int>(cut.from);
        if (said_) said_(heldSentence());
        return Acceptable;
    }

private:
    QString before_;
    Said said_;
};

void hold(QLineEdit& box, Said said) { box.setValidator(new HeldLine(box, std::move(said))); }

}  // namespace tavlen::TextBoxLimit
