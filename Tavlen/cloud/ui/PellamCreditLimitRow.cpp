#include "Tavlen/cloud/ui/PellamCreditLimitRow.h"

#include "Tavlen/cloud/budget/PellamSpendStore.h"
#include "Tavlen/editor/widgets/UIText.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "core/coding/CreditText.h"
#include "Tavlen/editor/widgets/ToneInk.h"

#include <QEvent>
#include <QHideEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include <charconv>
#include <chrono>
#include <limits>
#include <string>

namespace tavlen {

namespace {

// Longer than any number a person types as a limit; a longer paste is cut by the field.
constexpr int kMostLimitTextCharacters = 64;
constexpr const char* kLimitRowHelp =
    "AI pauses at this daily budget. Raise it in Settings to continue; permission mode never bypasses it.";

QString limitCreditText(double credits) { return QString::fromStdString(formatCredits(credits)); }

// Digits of one width, so the text does not jitter as the numbers change.
void spentDigits(QLabel* label) {
    const QFontMetrics metrics(label->font());
    if (metrics.horizontalAdvance(QStringLiteral("1")) == metrics.horizontalAdvance(QStringLiteral("0"))) return;
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPointSizeF(label->font().pointSizeF());
    label->setFont(digits);
}

}  // namespace

std::optional<double> PellamCreditLimitRow::parsedLimit(std::string_view text) {
    // Only spaces and tabs: a line break left at either end makes the text no number.
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::nullopt;
    text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
    std::string number;
    number.reserve(text.size());
    for (char c : text)
        if (c != ',') number += c;  // a comma is never a decimal separator
    // from_chars reads without the locale and takes no "+"; a single leading one is allowed.
    std::string_view digits = number;
    if (digits.size() > 1 && digits.front() == '+' && digits[1] != '-' && digits[1] != '+') digits.remove_prefix(1);
    if (digits.empty()) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // Out of range is still a number: the store caps it (and turns an overflow's infinity into 1000).
    if (end != digits.data() + digits.size()) return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        const bool negative = digits.front() == '-';
        const std::size_t e = digits.find_first_of("eE");
        const bool tiny = e != std::string_view::npos && digits.substr(e + 1).starts_with('-');
        const double infinite = std::numeric_limits<double>::infinity();
        return tiny ? 0.0 : (negative ? -infinite : infinite);
    }
    if (error != std::errc()) return std::nullopt;
    return value;
}

PellamCreditLimitRow::PellamCreditLimitRow(PellamSpendStore& spend, QWidget* parent)
    : QWidget(parent),
      spend_(spend),
      label_(new QLabel(this)),
      field_(new QLineEdit(this)),
      credits_(new QLabel(this)),
      dot_(new QLabel(QStringLiteral("\u00B7"), this)),
      spent_(new QLabel(this)) {
    setObjectName("pellam-limit-row");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->setAlignment(Qt::AlignVCenter);
    field_->setObjectName("pellam-limit-field");
    field_->setFixedWidth(72);
    field_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    field_->setMaxLength(kMostLimitTextCharacters);
    row->addWidget(field_);
    row->addWidget(credits_);
    dot_->setForegroundRole(QPalette::PlaceholderText);
    QColor faint = dot_->palette().color(QPalette::PlaceholderText);
    faint.setAlphaF(0.6f);
    keepToneInk(dot_, faint);
    row->addWidget(dot_);
    spent_->setObjectName("pellam-spent-today");
    spent_->setForegroundRole(QPalette::PlaceholderText);
    spentDigits(spent_);
    row->addWidget(spent_);
    row->addStretch(1);
    // The row's help, over the whole row: its label, and its field and texts.
    instantHelp(label_, std::string(kLimitRowHelp));
    instantHelp(this, std::string(kLimitRowHelp));
    connect(field_, &QLineEdit::returnPressed, this, &PellamCreditLimitRow::commit);
    connect(&spend_, &PellamSpendStore::dailyLimitChanged, this, [this] {
        if (isVisible()) showLimit();
    });
    connect(&spend_, &PellamSpendStore::ledgerChanged, this, &PellamCreditLimitRow::refresh);
    refresh();
}

QString PellamCreditLimitRow::limitText() const { return field_->text(); }

void PellamCreditLimitRow::commit() {
    if (const std::optional<double> limit = parsedLimit(field_->text().toStdString())) spend_.setDailyLimit(*limit);
    showLimit();
}

void PellamCreditLimitRow::showLimit() { field_->setText(limitCreditText(spend_.dailyLimit())); }

void PellamCreditLimitRow::refresh() {
    PerfCounters::countBody("PellamCreditLimitRow");
    label_->setText(uiText("Daily limit for AI"));
    field_->setPlaceholderText(uiText("Daily limit for AI"));
    field_->setAccessibleName(uiText("Daily limit for AI"));
    credits_->setText(uiText("credits"));
    const double today = spend_.spent(std::chrono::system_clock::now());
    spent_->setText(QString::fromStdString(localizedFormat("Spent today %@", formatCredits(today))));
}

void PellamCreditLimitRow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    showLimit();
    refresh();
}

void PellamCreditLimitRow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Leaving the page (another category, the window closing) keeps what was typed.
    if (!event->spontaneous()) commit();
}

void PellamCreditLimitRow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) refresh();
}

}  // namespace tavlen
