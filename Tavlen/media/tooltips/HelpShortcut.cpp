#include "Tavlen/media/tooltips/HelpShortcut.h"

#include <QChar>

namespace tavlen {

namespace {

// A shortcut whose badge is its key as the desktop writes it.
HelpShortcut keyed(Qt::Key key, Qt::KeyboardModifiers modifiers) {
    HelpShortcut s{{}, key, modifiers};
    s.display = s.sequence().toString(QKeySequence::NativeText).toStdString();
    return s;
}

}  // namespace

HelpShortcut HelpShortcut::commandReturn() { return keyed(Qt::Key_Return, Qt::ControlModifier); }

HelpShortcut HelpShortcut::withKey(char key, Qt::KeyboardModifiers modifiers) {
    return keyed(static_cast<Qt::Key>(QChar(key).toUpper().unicode()), modifiers);
}

QKeySequence HelpShortcut::sequence() const {
    if (!key) return {};
    return QKeySequence(QKeyCombination(modifiers, *key));
}

}  // namespace tavlen
