#pragma once
// The number text of the inspector's fields: decimal, no grouping separator, at most the field's
// fraction digits and at least none, in the interface's locale (its decimal separator is shown
// and read). Display text only: nothing a program reads back goes through it.
#include <QLocale>
#include <QString>

#include <optional>

namespace tavlen {

struct NumberFieldFormatter {
    QLocale locale;
    int maximumFractionDigits = 0;

    QString string(double value) const;
    // The number the text says; none when it says none or one that is not finite.
    std::optional<double> number(const QString& text) const;
};

}  // namespace tavlen
