#pragma once
// The "Connect AI" page's first section: the AI permission mode that applies to every connected
// client, "Ask for approval" or "Full access". A choice takes effect at once, without a question:
// the user is the authority over the mode. It follows the store, so a mode an approved settings
// call set shows here at once.
#include <QWidget>

class QComboBox;
class QLabel;

namespace tavlen {

class AIAccessStore;

class AIAccessSettingsSection : public QWidget {
    Q_OBJECT
public:
    // Without a store (no bridge yet) the picker shows the default and is disabled.
    explicit AIAccessSettingsSection(AIAccessStore* access, QWidget* parent = nullptr);
    QComboBox* picker() const { return picker_; }

private:
    void retranslate();
    void refresh();

    AIAccessStore* access_;
    QLabel* heading_;
    QLabel* pickerLabel_;
    QComboBox* picker_;
    QLabel* drafts_;
    QLabel* approval_;
};

}  // namespace tavlen
