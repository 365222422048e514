#pragma once
// The Pellam page of the Settings window: the key entry (or, with a key stored, the account
// rows), the account's current problem, and where the key is kept when no desktop keyring
// answered. It keeps nothing of its own but the typed key; everything else it reads from the
// account and the spend store and changes through their operations.
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace tavlen {

class PellamAccountRows;
class PellamCloudAccount;
class PellamLinkButton;
class PellamProblemLine;
class PellamSpendStore;

class PellamSettingsSection : public QWidget {
    Q_OBJECT
public:
    PellamSettingsSection(PellamCloudAccount& account, PellamSpendStore& spend, QWidget* parent = nullptr);

    // "Save Key" and Return in the key field: the account stores and checks the typed text; once
    // that ends with the key kept, the field is emptied (else the text stays for another try).
    void saveKey();

    // Empties the key entry, as when the page is shown afresh.
    void clearTypedKey();

    QLineEdit* keyField() const { return keyField_; }
    QPushButton* saveButton() const { return save_; }
    // Why the typed text is no key, while it is not empty and not one.
    // The address of the keys page, selectable, once its link was clicked.
    QLabel* keysPageAddress() const { return keysPageAddress_; }
    PellamLinkButton* keysPage() const { return keysPage_; }
    PellamAccountRows* accountRows() const { return rows_; }
    PellamProblemLine* problemLine() const { return problem_; }
    // Says where the key lives when it is kept in the file instead of the keyring.
    QLabel* storageNote() const { return storage_; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void refreshSaveButton();
    void refreshStorage();
    void saveEnded();

    PellamCloudAccount& account_;
    QLabel* heading_;
    QWidget* keyEntry_;
    QLabel* keyLabel_;
    QLineEdit* keyField_;
    QPushButton* save_;
    QWidget* hintRow_;
    QLabel* hint_;
    PellamLinkButton* keysPage_;
    QLabel* keysPageAddress_;
    PellamAccountRows* rows_;
    PellamProblemLine* problem_;
    QLabel* storage_;
    // A save runs on the account's worker; the field is emptied when it has ended.
    bool saving_ = false;
};

}  // namespace tavlen
