#pragma once
// The question before files of the export are written over: "Replace" or "Cancel".
class QString;
class QWidget;

namespace tavlen {

// True when the user chose to replace.
bool askToReplace(QWidget* parent, const QString& title, const QString& message);

}  // namespace tavlen
