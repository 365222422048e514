#include "Tavlen/editor/widgets/TimecodeField.h"

#include "core/subtitles/Timecode.h"

#include <QFocusEvent>

namespace tavlen {

TimecodeField::TimecodeField(Binding value, QWidget* parent) : QLineEdit(parent), value_(std::move(value)) {
    setObjectName("timecodeField");
    setAccessibleName(QString());
    connect(this, &QLineEdit::returnPressed, this, &TimecodeField::commit);
    refresh();
}

void TimecodeField::setBinding(Binding value) {
    value_ = std::move(value);
    refresh();
}

QString TimecodeField::format(double seconds) { return QString::fromStdString(Timecode::formatMillis(seconds, ',')); }

void TimecodeField::refresh() {
    if (hasFocus() || !value_.get) return;
    const QString shown = format(value_.get());
    if (shown != text()) setText(shown);
}

void TimecodeField::commit() {
    if (!value_.get) return;
    if (const auto parsed = Timecode::parse(text().trimmed().toStdString()); parsed && value_.set) value_.set(*parsed);
    // Read back: what the binding kept, which is the old value when it refused.
    const QString shown = format(value_.get());
    if (shown != text()) setText(shown);
}

void TimecodeField::focusOutEvent(QFocusEvent* event) {
    QLineEdit::focusOutEvent(event);
    // A menu or another window taking the keys for a moment is not the end of the typing.
    if (event->reason() == Qt::PopupFocusReason || event->reason() == Qt::ActiveWindowFocusReason) return;
    commit();
}

}  // namespace tavlen
