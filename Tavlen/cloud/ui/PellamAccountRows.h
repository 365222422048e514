#pragma once
// The rows of the Pellam settings page while a key is stored: the account's e-mail address with
// "Remove Key", "Check Again", and, once the service has answered, the credits (with "Add
// Credits" where the answer's recharge link is usable) and the daily limit row.
#include <QWidget>

class QFormLayout;
class QLabel;
class QPushButton;

namespace tavlen {

class PellamCloudAccount;
class PellamCreditLimitRow;
class PellamLinkButton;
class PellamSpendStore;

class PellamAccountRows : public QWidget {
    Q_OBJECT
public:
    PellamAccountRows(PellamCloudAccount& account, PellamSpendStore& spend, QWidget* parent = nullptr);

    // "Remove Key": the key goes at once, without a question.
    void removeKey();

    // Whether the credits row and the limit row are there (only with a stored answer).
    bool showsCredits() const;

    QLabel* email() const { return email_; }
    QPushButton* removeButton() const { return remove_; }
    QPushButton* checkAgain() const { return check_; }
    QLabel* balance() const { return balance_; }
    PellamLinkButton* addCredits() const { return addCredits_; }
    PellamCreditLimitRow* limitRow() const { return limit_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    PellamCloudAccount& account_;
    QFormLayout* form_;
    QLabel* accountLabel_;
    QLabel* email_;
    QPushButton* remove_;
    QPushButton* check_;
    QLabel* creditsLabel_;
    QWidget* creditsRow_;
    QLabel* balance_;
    PellamLinkButton* addCredits_;
    PellamCreditLimitRow* limit_;
};

}  // namespace tavlen
