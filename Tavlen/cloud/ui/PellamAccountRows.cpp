/*
 * Builds a form of account, check, credits and limit rows and fills it from the answer the account
 * object holds. The constructor creates and wires the widgets once; refresh() then writes the
 * texts, the enabled state and the row visibility. It runs at the end of construction, when the
 * stored answer or the checking state changes, and on a language or locale change. The buttons
 * only pass requests to the account, and the rows follow when its signals bring refresh() back.
 */
#include "Tavlen/cloud/ui/PellamAccountRows.h"

#include "Tavlen/cloud/account/PellamCloudAccount.h"
#include "Tavlen/cloud/account/PellamLinks.h"
#include "Tavlen/cloud/ui/PellamCreditLimitRow.h"
#include "Tavlen/cloud/ui/PellamLinkButton.h"
#include "Tavlen/editor/widgets/UIText.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "core/coding/CreditText.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>

#include <algorithm>

namespace tavlen {

namespace {

// One line, shortened in the middle when the row is too narrow; text() keeps the whole text.
class AccountAddressLabel : public QLabel {
public:
    using QLabel::QLabel;
    // Room for a few characters around the ellipsis, or the whole text when it is shorter.
    QSize minimumSizeHint() const override {
        // The smaller of the two widths wins. If "mmm…mmm" takes 70 pixels, an address of 200 may
        // shrink to 70, while a text of 12 asks for just 12.
        const int shortened = fontMetrics().horizontalAdvance(QStringLiteral("mmm…mmm"));
        return {std::min(shortened, fontMetrics().horizontalAdvance(text())), QLabel::minimumSizeHint().height()};
    }

protected:
    // Draws the text itself instead of calling QLabel's painting, which would cut off a long
    // address. The shortening is worked out from the current width on each paint, so a resize
    // needs no stored state.
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(foregroundRole()));
        const QRect area = contentsRect();
        painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideMiddle, area.width()));
    }
};

QHBoxLayout* accountControlRow() {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->setAlignment(Qt::AlignVCenter);
    return row;
}

}  // namespace

PellamAccountRows::PellamAccountRows(PellamCloudAccount& account, PellamSpendStore& spend, QWidget* parent)
    : QWidget(parent),
      account_(account),
      form_(new QFormLayout(this)),
      accountLabel_(new QLabel(this)),
      email_(new AccountAddressLabel(this)),
      remove_(new QPushButton(this)),
      check_(new QPushButton(this)),
      creditsLabel_(new QLabel(this)),
      creditsRow_(new QWidget(this)),
      balance_(new QLabel(creditsRow_)),
      addCredits_(new PellamLinkButton(creditsRow_)),
      limit_(new PellamCreditLimitRow(spend, this)) {
    setObjectName("pellam-account-rows");
    form_->setContentsMargins(0, 0, 0, 0);
    form_->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);

    email_->setObjectName("pellam-account-email");
    email_->setTextFormat(Qt::PlainText);
    // Preferred lets the layout squeeze the label below its size hint, down to minimumSizeHint();
    // paintEvent() then shortens what no longer fits.
    email_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    remove_->setObjectName("pellam-remove-key");
    auto* accountRow = accountControlRow();
    // The address as wide as it is (shortened only when the row is too narrow), the button beside it.
    accountRow->addWidget(email_);
    accountRow->addWidget(remove_);
    accountRow->addStretch(1);
    form_->addRow(accountLabel_, accountRow);

    check_->setObjectName("pellam-check-again");
    auto* checkRow = accountControlRow();
    checkRow->addWidget(check_);
    checkRow->addStretch(1);
    // The empty label text leaves the label column blank and keeps the button in line with the
    // fields of the other rows.
    form_->addRow(QString(), checkRow);

    auto* creditsRow = accountControlRow();
    creditsRow_->setLayout(creditsRow);
    balance_->setObjectName("pellam-balance");
    // Unequal widths for "1" and "0" mean the font has proportional digits. Only then does the
    // system's fixed-width font replace it, at the same point size, so that balances with equally
    // many digits take equal width.
    if (QFontMetrics(balance_->font()).horizontalAdvance(QStringLiteral("1")) !=
        QFontMetrics(balance_->font()).horizontalAdvance(QStringLiteral("0"))) {
        QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        digits.setPointSizeF(balance_->font().pointSizeF());
        balance_->setFont(digits);
    }
    addCredits_->setObjectName("pellam-add-credits");
    creditsRow->addWidget(balance_);
    creditsRow->addWidget(addCredits_);
    creditsRow->addStretch(1);
    form_->addRow(creditsLabel_, creditsRow_);
    form_->addRow(limit_->label(), limit_);

    instantHelp(remove_, std::string("Remove the Pellam key from the desktop keyring"));
    instantHelp(check_, std::string("Ask Pellam again about this account"));
    instantHelp(addCredits_, std::string("Open Pellam to add credits"));
    connect(remove_, &QPushButton::clicked, this, &PellamAccountRows::removeKey);
    // The lambda is needed for the argument: clicked carries a checked flag of its own, which is
    // false for this button, and a direct connection would hand that on instead of true.
    connect(check_, &QPushButton::clicked, this, [this] { account_.check(true); });
    connect(&account_, &PellamCloudAccount::storedChanged, this, &PellamAccountRows::refresh);
    connect(&account_, &PellamCloudAccount::checkingChanged, this, &PellamAccountRows::refresh);
    refresh();
}

void PellamAccountRows::removeKey() { account_.removeKey(); }

// Asks the account rather than the widgets, so the answer does not depend on whether the page is
// on screen. refresh() shows the two rows under the same condition.
bool PellamAccountRows::showsCredits() const { return account_.stored().has_value(); }

void PellamAccountRows::refresh() {
    PerfCounters::countBody("PellamAccountRows");
    accountLabel_->setText(uiText("Account"));
    remove_->setText(uiText("Remove Key"));
    check_->setText(uiText("Check Again"));
    creditsLabel_->setText(uiText("Pellam credits"));
    const auto& stored = account_.stored();
    const std::optional<std::string> email = stored ? stored->me.account.email : std::nullopt;
    // The dash stands for three cases: no stored answer, an answer without an address, and an
    // empty address.
    email_->setText(email && !email->empty() ? QString::fromStdString(*email) : QStringLiteral("\u2014"));
    email_->update();
    // Off while a check runs; checkingChanged calls refresh() again when that state changes, which
    // turns the button back on.
    check_->setEnabled(!account_.checking());
    const bool credits = stored.has_value();
    // setRowVisible takes the row's label along with its field; hiding only the field would leave
    // the label standing alone.
    form_->setRowVisible(creditsRow_, credits);
    form_->setRowVisible(limit_, credits);
    // Below here stored is dereferenced, so this return must stay ahead of it. The hidden row
    // keeps its old balance until an answer is there again.
    if (!credits) return;
    balance_->setText(QString::fromStdString(formatCredits(stored->me.credits.balance)));
    // No value means there is no link to offer: the button is hidden and setLink() is not called,
    // so whatever link it had before stays unseen.
    const std::optional<std::string> recharge = rechargeURL(stored->me.orvik.rechargeUrl);
    if (recharge) addCredits_->setLink(uiText("Add Credits"), QString::fromStdString(*recharge));
    addCredits_->setVisible(recharge.has_value());
}

void PellamAccountRows::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) refresh();
}

}  // namespace tavlen
