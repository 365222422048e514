#include "Tavlen/media/tooltips/HelpShortcut.h"

#include <QChar>

namespace tavlen {

HelpShortcut HelpShortcut::withKey(char key, Qt::KeyboardModifiers modifiers) {
    HelpShortcut s{{}, static_cast<Qt::Key>(QChar(key).toUpper().unicode()), modifiers};
    s.display = s.sequence().toString(QKeySequence::NativeText).toStdString();
    return s;
}

QKeySequence HelpShortcut::sequence() const {
    if (!key) return {};
    return QKeySequence(QKeyCombination(modifiers, *key));
}

}  // namespace tavlen
