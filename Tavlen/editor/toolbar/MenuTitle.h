#pragma once

#include <QString>

#include <string>

namespace tavlen {

// A menu item or button reads a single "&" as the mark of its keyboard mnemonic: "Teal & Orange"
// or a file named "Cats & Dogs.mp4" would lose the ampersand and underline the next letter.
// Titles that are not written with a mnemonic go through here.
inline QString menuTitle(QString title) { return title.replace(QLatin1Char('&'), QStringLiteral("&&")); }
inline QString menuTitle(const std::string& title) { return menuTitle(QString::fromStdString(title)); }

}  // namespace tavlen
