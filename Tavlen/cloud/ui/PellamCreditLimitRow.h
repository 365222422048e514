#pragma once
// The daily credit limit of AI work on the Pellam settings page: the limit field (committed on
// Return and when the row leaves the screen), "credits", and what today has spent so far. The
// row's label is a widget of its own, which the form the row sits in takes over.
#include <QWidget>

#include <optional>
#include <string_view>

class QLabel;
class QLineEdit;

namespace tavlen {

class PellamSpendStore;

class PellamCreditLimitRow : public QWidget {
    Q_OBJECT
public:
    explicit PellamCreditLimitRow(PellamSpendStore& spend, QWidget* parent = nullptr);

    // What the field holds: the limit in force once the row is shown, or what the user typed.
    QString limitText() const;
    // Reads the field as a limit and hands it to the spend store; the field then shows the
    // limit in force (the rounded and capped one, or the one before when the text was no number).
    void commit();

    // The number in a typed limit: spaces and tabs trimmed at both ends, every comma dropped,
    // the rest read whole as a decimal number ("1e3" and "inf" are numbers); none otherwise.
    static std::optional<double> parsedLimit(std::string_view text);

    QLabel* label() const { return label_; }
    QLineEdit* field() const { return field_; }
    QLabel* spentToday() const { return spent_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void showLimit();
    void refresh();

    PellamSpendStore& spend_;
    QLabel* label_;
    QLineEdit* field_;
    QLabel* credits_;
    QLabel* dot_;
    QLabel* spent_;
};

}  // namespace tavlen
