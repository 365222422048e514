/*
 * Builds the shortcuts that tooltips show and controls bind, passing each badge text through
 * platform::text::keyGlyphs. The factories differ in whether they set a key: with one, sequence()
 * gives a combination to bind; without one, the value is only a badge.
 */
#include "Tavlen/media/tooltips/HelpShortcut.h"

#include "platform/text/LinuxWords.h"

#include <QChar>

namespace tavlen {

namespace {

// A shortcut whose badge is its key written with the modifier glyphs, as the desktop names them.
HelpShortcut keyed(Qt::Key key, Qt::KeyboardModifiers modifiers, std::string keyText) {
    std::string glyphs;
    if (modifiers & Qt::ControlModifier) glyphs += "\u2318";
    if (modifiers & Qt::AltModifier) glyphs += "\u2325";
    if (modifiers & Qt::ShiftModifier) glyphs += "\u21E7";
    return {platform::text::keyGlyphs(glyphs + keyText), key, modifiers};
}

}  // namespace

HelpShortcut HelpShortcut::commandReturn() { return keyed(Qt::Key_Return, Qt::ControlModifier, "\u23CE"); }

HelpShortcut HelpShortcut::returnKey() { return captionOnly("\u23CE"); }

HelpShortcut HelpShortcut::withKey(char key, Qt::KeyboardModifiers modifiers) {
    const QChar upper = QChar(key).toUpper();
    // Qt's codes for ASCII letters and digits equal the uppercase character codes: 'b' becomes
    // 'B', 0x42, which is Qt::Key_B.
    return keyed(static_cast<Qt::Key>(upper.unicode()), modifiers, std::string(1, static_cast<char>(upper.unicode())));
}

HelpShortcut HelpShortcut::captionOnly(std::string_view glyphs) {
    return {platform::text::keyGlyphs(glyphs), std::nullopt, Qt::NoModifier};
}

QKeySequence HelpShortcut::sequence() const {
    if (!key) return {};
    return QKeySequence(QKeyCombination(modifiers, *key));
}

QKeySequence glyphKeySequence(std::string_view glyphs) {
    // PortableText reads untranslated names such as "Ctrl+Shift+S", so the parse does not vary
    // with the locale.
    return QKeySequence(QString::fromStdString(platform::text::keyGlyphs(glyphs)), QKeySequence::PortableText);
}

}  // namespace tavlen
