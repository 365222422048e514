#pragma once
// The "Connect AI" page's connection section: which AI client applications start this build's
// helper, Connect and Disconnect for each in one click, the setup text for other MCP apps, and
// the places AI may read without asking, each with Forget. The views only show the state of the
// client setup and the read grants and start their operations.
#include "Tavlen/ai/clients/AIClientSetup.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tavlen {

class AIReadGrants;

// One client: its name, its status in words and colour, and the button its status offers.
class AIClientRow : public QWidget {
    Q_OBJECT
public:
    AIClientRow(AIClientSetup::Client client, AIClientSetup& setup, QWidget* parent = nullptr);
    AIClientSetup::Client client() const { return client_; }
    QLabel* statusText() const { return status_; }
    // The button the status offers (Connect, Disconnect or Copy Prompt), none when it offers none.
    QPushButton* actionButton() const;
    void refresh();

private:
    AIClientSetup::Client client_;
    AIClientSetup& setup_;
    QLabel* name_;
    QLabel* status_;
    QPushButton* connect_;
    QPushButton* disconnect_;
    QPushButton* copyPrompt_;
    std::string prompt_;  // the prompt as it was when the row was drawn
};

// The folders AI may read without asking; nothing at all while there are none.
class AIReadGrantsList : public QWidget {
    Q_OBJECT
public:
    // `home` is written "~" in the paths shown.
    AIReadGrantsList(AIReadGrants& grants, std::string home, QWidget* parent = nullptr);
    // The path as shown: the home folder written "~".
    static QString shownPath(const std::string& path, const std::string& home);
    void refresh();

private:
    AIReadGrants& grants_;
    std::string home_;
    QLabel* heading_;
    QVBoxLayout* rows_;
};

class AIConnectSection : public QWidget {
    Q_OBJECT
public:
    AIConnectSection(AIClientSetup& setup, AIReadGrants* grants, QWidget* parent = nullptr);
    AIClientRow* row(AIClientSetup::Client client) const;
    QPushButton* copySetupButton() const { return copySetup_; }
    QLabel* messageText() const { return message_; }
    QLabel* noHelperNotice() const { return noHelper_; }
    // The text "Copy Setup for Other Apps" copies: the orvik server entry alone, as JSON.
    static std::string setupText(const std::string& helperPath);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void retranslate();
    void refresh();

    AIClientSetup& setup_;
    QLabel* heading_;
    QLabel* intro_;
    QLabel* noHelper_;
    QWidget* connected_;  // the rows, the copy line and the read grants
    std::vector<AIClientRow*> rows_;
    QPushButton* copySetup_;
    AIReadGrantsList* grants_ = nullptr;
    QLabel* message_;
};

}  // namespace tavlen
