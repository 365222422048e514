#pragma once
// The account's current problem on the Pellam settings page: its words in orange, selectable,
// with "Download Orvik" under an update demand that names a download and "Allow…" where the
// desktop keyring must be unlocked first.
#include "Tavlen/cloud/account/PellamProblem.h"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace tavlen {

class PellamCloudAccount;
class PellamLinkButton;

class PellamProblemLine : public QWidget {
    Q_OBJECT
public:
    // "Allow…" asks `account` for a check the user started.
    explicit PellamProblemLine(PellamCloudAccount& account, QWidget* parent = nullptr);

    void setProblem(const PellamProblem& problem);
    const std::optional<PellamProblem>& problem() const { return problem_; }

    // The words shown for a problem, in the interface language where they are ours.
    static QString text(const PellamProblem& problem);

    QLabel* message() const { return message_; }
    PellamLinkButton* download() const { return download_; }
    QPushButton* allow() const { return allow_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    PellamCloudAccount& account_;
    std::optional<PellamProblem> problem_;
    QLabel* message_;
    PellamLinkButton* download_;
    QPushButton* allow_;
};

}  // namespace tavlen
