/*
 * Puts the settings page for the service together and switches it between two states: without a
 * key it shows the entry field and the hint, with a key the account rows. The account object owns
 * the truth; its signals lead to refresh(), refreshSaveButton() or refreshStorage(), which read it
 * again. Saving may outlast the click: saveKey() sets saving_ while a check goes on, and
 * saveEnded() finishes the job once checking has stopped. The typed text is cleared only when the
 * account then has a key.
 */
#include "Tavlen/cloud/ui/PellamSettingsSection.h"

#include "Tavlen/cloud/account/PellamCloudAccount.h"
#include "Tavlen/cloud/account/PellamLinks.h"
#include "Tavlen/cloud/key/KeychainSecret.h"
#include "Tavlen/cloud/key/PellamKey.h"
#include "Tavlen/cloud/ui/PellamAccountRows.h"
#include "Tavlen/cloud/ui/PellamLinkButton.h"
#include "Tavlen/cloud/ui/PellamProblemLine.h"
#include "Tavlen/editor/widgets/UIText.h"
#include "Tavlen/editor/workspace/SettingsSectionLayout.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/tooltips/InstantHelp.h"

#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tavlen {

PellamSettingsSection::PellamSettingsSection(PellamCloudAccount& account, PellamSpendStore& spend, QWidget* parent)
    : QWidget(parent),
      account_(account),
      heading_(new QLabel(this)),
      keyEntry_(new QWidget(this)),
      keyLabel_(new QLabel(keyEntry_)),
      keyField_(new QLineEdit(keyEntry_)),
      save_(new QPushButton(keyEntry_)),
      hintRow_(new QWidget(this)),
      hint_(new QLabel(hintRow_)),
      keysPage_(new PellamLinkButton(hintRow_)),
      keysPageAddress_(new QLabel(this)),
      rows_(new PellamAccountRows(account, spend, this)),
      problem_(new PellamProblemLine(account, this)),
      storage_(new QLabel(this)) {
    setObjectName("settings-pellam");
    // make() returns the page layout, the group frame and the column inside it. Everything below
    // goes into the column in the order it is shown, and the group joins the page at the end.
    const SettingsSectionLayout section = SettingsSectionLayout::make(this, heading_);
    QVBoxLayout* page = section.page;
    QFrame* group = section.group;
    QVBoxLayout* column = section.column;
    column->setSpacing(8);

    // The key entry: "API key", the masked field and "Save Key".
    auto* entryForm = new QFormLayout(keyEntry_);
    entryForm->setContentsMargins(0, 0, 0, 0);
    entryForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    auto* entryRow = new QHBoxLayout;
    entryRow->setSpacing(6);
    entryRow->setAlignment(Qt::AlignVCenter);
    keyField_->setObjectName("pellam-key-field");
    keyField_->setEchoMode(QLineEdit::Password);
    keyField_->setMinimumWidth(160);
    // Built from the data pointer and the size, so the prefix needs no terminating NUL. The
    // ellipsis shows that more characters follow it.
    keyField_->setPlaceholderText(QString::fromUtf8(kPellamKeyPrefix.data(), static_cast<int>(kPellamKeyPrefix.size())) +
                                  QStringLiteral("\u2026"));
    save_->setObjectName("pellam-save-key");
    entryRow->addWidget(keyField_, 1);
    entryRow->addWidget(save_);
    entryForm->addRow(keyLabel_, entryRow);
    column->addWidget(keyEntry_);

    // The hint: where keys are made, with the link there.
    auto* hintRow = new QHBoxLayout(hintRow_);
    hintRow->setContentsMargins(0, 0, 0, 0);
    hintRow->setSpacing(6);
    hint_->setObjectName("pellam-key-hint");
    SettingsSectionLayout::caption(hint_);
    keysPage_->setObjectName("pellam-open-keys-page");
    // The stretch factor gives the hint the spare width while the link keeps its own. Aligned to
    // the top, the link stays level with the hint's first line when the hint runs over several.
    hintRow->addWidget(hint_, 1, Qt::AlignTop);
    hintRow->addSpacing(8);
    hintRow->addWidget(keysPage_, 0, Qt::AlignTop);
    column->addWidget(hintRow_);
    // Without a browser the link opens nothing: its address is there to copy.
    keysPageAddress_->setObjectName("pellam-keys-page-address");
    keysPageAddress_->setWordWrap(true);
    SettingsSectionLayout::caption(keysPageAddress_);
    keysPageAddress_->setTextFormat(Qt::PlainText);
    keysPageAddress_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    keysPageAddress_->setVisible(false);
    column->addWidget(keysPageAddress_);
    connect(keysPage_, &PellamLinkButton::activated, this, [this](bool opened) {
        // The address is shown after either outcome, because a true result only says that the
        // request to open was accepted, not that a page appeared. The two wordings keep these
        // cases apart.
        const std::string address = pellamAppPageURL();
        keysPageAddress_->setText(QString::fromStdString(
            opened ? localizedFormat("If no browser opened, copy this address: %@", address)
                   : localizedFormat("No browser could open the page. Copy this address: %@", address)));
        keysPageAddress_->setVisible(true);
    });

    column->addWidget(rows_);
    column->addWidget(problem_);
    storage_->setObjectName("pellam-key-storage");
    SettingsSectionLayout::caption(storage_);
    storage_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(storage_);
    page->addWidget(group);
    page->addStretch(1);

    instantHelp(save_, std::string("Store the key in the desktop keyring and check it with Pellam"));
    instantHelp(keysPage_, std::string("Open the page in Pellam where you create Orvik keys"));
    connect(save_, &QPushButton::clicked, this, &PellamSettingsSection::saveKey);
    // Whatever the button's state: Return on a text that is no key shows why.
    connect(keyField_, &QLineEdit::returnPressed, this, &PellamSettingsSection::saveKey);
    connect(keyField_, &QLineEdit::textChanged, this, &PellamSettingsSection::refreshSaveButton);
    connect(&account_, &PellamCloudAccount::hasKeyChanged, this, [this] {
        refresh();
        // Asks the secret store (over the session bus): only when the key comes or goes.
        refreshStorage();
    });
    // Needs the full refresh(), since the problem line's words and its visibility are both set
    // there.
    connect(&account_, &PellamCloudAccount::problemChanged, this, &PellamSettingsSection::refresh);
    connect(&account_, &PellamCloudAccount::checkingChanged, this, [this] {
        refreshSaveButton();
        // The account clears its flag before it drops a refused key: look once that is done.
        if (saving_ && !account_.checking()) QMetaObject::invokeMethod(this, &PellamSettingsSection::saveEnded, Qt::QueuedConnection);
    });
    refresh();
    // Kept apart from refresh(), which also runs on language and problem changes and should not
    // query the secret store each time.
    refreshStorage();
}

// Ends in one of two ways. If a check is running after the account took the text, the field stays
// filled and saveEnded() decides later; otherwise the outcome is known and the last line acts on
// it. A key that was refused at once leaves the text in place to be corrected.
void PellamSettingsSection::saveKey() {
    // The account ignores a save while a check runs; then, as after a save refused at once
    // (no key, the keyring said no), the outcome is there already.
    const bool ignored = account_.checking();
    if (!ignored) {
        // Passed on as typed, not in normalized form: Return can bring in a text for which the
        // button is disabled, and the account has to see it to report the problem.
        account_.saveKey(keyField_->text().toStdString());
        if (account_.checking()) {
            saving_ = true;  // stored; the check with the service goes on
            return;
        }
    }
    // With a key the entry is only hidden, not destroyed. Text left in the field would be back on
    // screen after "Remove Key".
    if (account_.hasKey()) keyField_->clear();
}

// Leaves the account and saving_ alone. Emptying the field emits textChanged, which also updates
// the save button.
void PellamSettingsSection::clearTypedKey() { keyField_->clear(); }

void PellamSettingsSection::saveEnded() {
    // The call was queued, so things may have moved on. If a new check has begun, saving_ stays
    // set and the end of that check queues another call; if an earlier queued call has done the
    // work, saving_ is already false.
    if (!saving_ || account_.checking()) return;
    saving_ = false;
    if (account_.hasKey()) keyField_->clear();
}

void PellamSettingsSection::refresh() {
    PerfCounters::countBody("PellamSettingsSection");
    heading_->setText(uiText("Pellam"));
    keyLabel_->setText(uiText("API key"));
    save_->setText(uiText("Save Key"));
    keyField_->setAccessibleName(uiText("API key"));
    hint_->setText(uiText("Create a key in Pellam (your avatar at the top right → Orvik), then paste it here."));
    keysPage_->setLink(uiText("Create a Key in Pellam"), QString::fromStdString(pellamAppPageURL()));
    const bool hasKey = account_.hasKey();
    // The entry with its hint and the account rows exclude each other; both follow the one hasKey
    // value read above, so they cannot disagree within a pass.
    keyEntry_->setVisible(!hasKey);
    hintRow_->setVisible(!hasKey);
    rows_->setVisible(hasKey);
    // The words are set before the line is shown. When the problem is gone the line keeps the old
    // one and is merely hidden, as setProblem() cannot empty it.
    if (account_.problem()) problem_->setProblem(*account_.problem());
    problem_->setVisible(account_.problem().has_value());
    refreshSaveButton();
}

void PellamSettingsSection::refreshSaveButton() {
    // Both conditions change independently, so this runs on each edit and on each change of the
    // checking state. A text that normalizedPellamKey() turns down leaves the button off, as does
    // a running check.
    save_->setEnabled(normalizedPellamKey(keyField_->text().toStdString()).has_value() && !account_.checking());
}

// Tells the user about the storage only when the key is kept in a file, and then names its path.
// For other storage the label is hidden without touching its text, so the visibility must be set
// on every call.
void PellamSettingsSection::refreshStorage() {
    const KeychainSecret& secret = account_.keySecret();
    const bool inFile = secret.storage() == KeychainSecret::Storage::file;
    if (inFile)
        storage_->setText(uiText(KeychainSecret::storageText(KeychainSecret::Storage::file)) + QLatin1Char('\n') +
                          QString::fromStdString(localizedFormat("Key file: %@", secret.filePath().string())));
    storage_->setVisible(inFile);
}

void PellamSettingsSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A keyring that started (or stopped) since the page was last shown.
    refreshStorage();
}

void PellamSettingsSection::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) refresh();
}

}  // namespace tavlen
