/*
 * Turns numbers into field text and back through a copy of the locale, so its own options stay
 * untouched.
 */
#include "Tavlen/editor/inspector/fields/NumberFieldFormatter.h"

#include <cmath>

namespace tavlen {

QString NumberFieldFormatter::string(double value) const {
    if (!std::isfinite(value)) return {};
    QLocale l = locale;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    QString text = l.toString(value, 'f', std::max(0, maximumFractionDigits));
    const QString point = l.decimalPoint();
    // Only zeros after a decimal point go: "2.50" becomes "2.5" and "3.00" becomes "3", while
    // "100" keeps its zeros.
    if (maximumFractionDigits > 0 && text.contains(point)) {
        const QString zero = l.zeroDigit();
        while (text.endsWith(zero)) text.chop(zero.size());
        if (text.endsWith(point)) text.chop(point.size());
    }
    // A value that rounds to zero reads "0", never "-0".
    const QString minus = l.negativeSign();
    // With two digits, -0.004 is "-0.00", trimmed to "-0" above and to "0" here.
    if (text.startsWith(minus) && l.toDouble(text.mid(minus.size())) == 0) text = text.mid(minus.size());
    return text;
}

std::optional<double> NumberFieldFormatter::number(const QString& text) const {
    QLocale l = locale;
    l.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = l.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

}  // namespace tavlen
