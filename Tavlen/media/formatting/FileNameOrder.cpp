/*
 * Orders file names by the user's locale with runs of digits compared as numbers, so clip2 comes
 * before clip10.
 */
#include "Tavlen/media/formatting/FileNameOrder.h"

#include <QCollator>
#include <QLocale>
#include <QString>

namespace tavlen {

namespace {

QCollator collator(Qt::CaseSensitivity sensitivity) {
    QLocale locale;
    // The C locale carries no language's ordering rules, so US English stands in.
    if (locale.language() == QLocale::C) locale = QLocale(QLocale::English, QLocale::UnitedStates);
    QCollator made{locale};
    made.setCaseSensitivity(sensitivity);
    made.setNumericMode(true);
    return made;
}

QString qt(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

struct FileNameOrder::Collators {
    QCollator loose = collator(Qt::CaseInsensitive);
    QCollator strict = collator(Qt::CaseSensitive);
};

FileNameOrder::FileNameOrder() : collators_(std::make_unique<Collators>()) {}
FileNameOrder::~FileNameOrder() = default;

int FileNameOrder::compare(std::string_view a, std::string_view b) const {
    return collators_->loose.compare(qt(a), qt(b));
}

// A.mov and a.mov tie in the loose pass, so the strict one decides; if that ties too, the code
// units do. Only identical texts stay unordered, which keeps a sorted list independent of its
// input order.
bool FileNameOrder::ascending(std::string_view a, std::string_view b) const {
    const QString x = qt(a), y = qt(b);
    const int loose = collators_->loose.compare(x, y);
    if (loose != 0) return loose < 0;
    const int strict = collators_->strict.compare(x, y);
    return strict != 0 ? strict < 0 : x < y;
}

}  // namespace tavlen
