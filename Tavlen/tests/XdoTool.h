#pragma once
// Real X input for the tests that run under a window manager: xdotool sends it through the
// server, as a person's pointer and keys arrive, where a synthesised Qt event would skip the
// window manager.
#include <QProcess>
#include <QStringList>

namespace tavlen::testing {

inline void xdotool(const QStringList& args) { QProcess::execute(QStringLiteral("xdotool"), args); }

}  // namespace tavlen::testing
