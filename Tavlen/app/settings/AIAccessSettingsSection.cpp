/*
 * Shows the access store's permission mode in a picker and writes the user's choice back to the
 * store. The store holds the mode: a choice goes to setMode, and the store's change signal brings
 * the picker back in line through refresh. A language change writes all texts and picker entries
 * anew and ends in the same refresh.
 */
#include "Tavlen/app/settings/AIAccessSettingsSection.h"
#include "Tavlen/editor/workspace/SettingsSectionLayout.h"

#include "Tavlen/ai/access/AIAccessStore.h"
#include "Tavlen/app/interface/AppLanguage.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/editor/widgets/UIText.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace tavlen {

AIAccessSettingsSection::AIAccessSettingsSection(AIAccessStore* access, QWidget* parent)
    : QWidget(parent),
      access_(access),
      heading_(new QLabel(this)),
      pickerLabel_(new QLabel(this)),
      picker_(new QComboBox(this)),
      drafts_(new QLabel(this)),
      approval_(new QLabel(this)) {
    setObjectName("settings-ai-access");
    const SettingsSectionLayout section = SettingsSectionLayout::make(this, heading_);
    QVBoxLayout* layout = section.page;
    QFrame* group = section.group;
    QVBoxLayout* column = section.column;
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    picker_->setObjectName("ai-access-mode");
    form->addRow(pickerLabel_, picker_);
    column->addLayout(form);
    drafts_->setObjectName("ai-access-drafts");
    approval_->setObjectName("ai-access-approval");
    SettingsSectionLayout::caption(drafts_);
    SettingsSectionLayout::caption(approval_);
    column->addWidget(drafts_);
    column->addWidget(approval_);
    layout->addWidget(group);

    picker_->setEnabled(access_ != nullptr);
    // `activated` comes only from the user's own choice, so refresh cannot write back to the
    // store. Item data that names no mode changes nothing.
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        if (!access_) return;
        if (auto mode = accessModeFromRaw(picker_->itemData(index).toString().toStdString())) access_->setMode(*mode);
    });
    if (access_) connect(access_, &AIAccessStore::modeChanged, this, &AIAccessSettingsSection::refresh);
    connect(&AppLanguageStore::shared(), &AppLanguageStore::languageChanged, this, &AIAccessSettingsSection::retranslate);
    retranslate();
}

void AIAccessSettingsSection::retranslate() {
    heading_->setText(uiText("AI permissions"));
    pickerLabel_->setText(uiText("Permission mode"));
    drafts_->setText(uiText("Start with low-cost drafts in both modes. Ask for approval pauses before exceeding defaults. "
                            "Full access proceeds and reports what it did. Daily budgets remain hard limits."));
    approval_->setText(uiText("AI can change this mode only after asking you and receiving your explicit approval, "
                              "including when Full access is enabled."));
    // Clearing and refilling moves the current index, which must not be signalled as a change.
    // Each entry carries the mode's raw value as data, so finding a mode does not depend on the
    // language of its text. The entries are new and the selection is lost, hence the refresh at
    // the end.
    const QSignalBlocker quiet(picker_);
    picker_->clear();
    picker_->addItem(uiText("Ask for approval"), QString::fromUtf8(rawValue(AIAccessMode::ask).data()));
    picker_->addItem(uiText("Full access"), QString::fromUtf8(rawValue(AIAccessMode::full).data()));
    refresh();
}

void AIAccessSettingsSection::refresh() {
    PerfCounters::countBody("AIAccessSettingsSection");
    // Without a store the picker stands on "Ask for approval", the mode that asks first.
    const AIAccessMode mode = access_ ? access_->mode() : AIAccessMode::ask;
    const QSignalBlocker quiet(picker_);
    picker_->setCurrentIndex(picker_->findData(QString::fromUtf8(rawValue(mode).data())));
}

}  // namespace tavlen
