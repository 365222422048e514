/*
 * Lets the user connect AI client applications to this build's helper and take back the read
 * permissions given to AI. The section holds one row per client and, when it is given grants, a
 * list of them; all draw themselves from the shared setup and grants objects. A click only starts
 * an operation there, and the change comes back as a signal that redraws the views concerned. Rows
 * follow the statuses and the busy state, the section follows the message, and the list follows
 * its paths. Showing the section has the statuses read again.
 */
#include "Tavlen/app/settings/AIConnectSection.h"
#include "platform/text/LinuxWords.h"
#include "Tavlen/editor/workspace/SettingsSectionLayout.h"

#include "Tavlen/ai/clients/AIClientConfigFiles.h"
#include "Tavlen/ai/access/AIReadGrants.h"
#include "Tavlen/app/interface/AppLanguage.h"
#include "model/project/Localized.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/editor/widgets/UIText.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "Tavlen/editor/widgets/ToneInk.h"

#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tavlen {


namespace {

// The status colours: tertiary and secondary text (taken from the theme's ink again after each
// switch), and the green and orange of the system.
void paintStatus(QLabel* label, AIClientSetup::Status status) {
    switch (status) {
    case AIClientSetup::Status::notInstalled: keepSecondaryInk(label, 0.35); break;
    case AIClientSetup::Status::notConnected: keepSecondaryInk(label, 0.6); break;
    case AIClientSetup::Status::connected: keepToneInk(label, QColor(0x24, 0x8A, 0x3D)); break;
    case AIClientSetup::Status::connectedAsking:
    case AIClientSetup::Status::connectedElsewhere: keepToneInk(label, QColor(0xC8, 0x5A, 0x00)); break;
    }
}

// The English words are returned untranslated; the row passes them through uiText, so a changed
// wording here is also a changed lookup text.
const char* statusLabel(AIClientSetup::Status status) {
    switch (status) {
    case AIClientSetup::Status::notInstalled: return "Not installed";
    case AIClientSetup::Status::notConnected: return "Not connected";
    case AIClientSetup::Status::connected: return "Connected";
    case AIClientSetup::Status::connectedAsking: return "Connected · asks each time";
    case AIClientSetup::Status::connectedElsewhere: return "Connected to another copy";
    }
    // Reached only by a value outside the enumeration. The switch has no default, which lets a
    // compiler warn when a new status is not handled.
    return "Not installed";
}

// The parent owns the button. Rows share these object names, so a search for one button has to
// start from its own row.
QPushButton* smallButton(const char* objectName, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setAttribute(Qt::WA_MacSmallSize);
    return button;
}

}  // namespace

// MARK: - Row

AIClientRow::AIClientRow(AIClientSetup::Client client, AIClientSetup& setup, QWidget* parent)
    : QWidget(parent),
      client_(client),
      setup_(setup),
      name_(new QLabel(this)),
      status_(new QLabel(this)),
      connect_(smallButton("ai-client-connect", this)),
      disconnect_(smallButton("ai-client-disconnect", this)),
      copyPrompt_(smallButton("ai-client-copy-prompt", this)) {
    setObjectName(QStringLiteral("ai-client-") + QString::fromUtf8(AIClientSetup::rawValue(client).data()));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(6);
    row->setAlignment(Qt::AlignVCenter);
    name_->setMinimumWidth(120);
    row->addWidget(name_);
    row->addStretch(1);
    status_->setObjectName("ai-client-status");
    row->addWidget(status_);
    row->addWidget(connect_);
    row->addWidget(disconnect_);
    row->addWidget(copyPrompt_);
    instantHelp(disconnect_, std::string("Remove Orvik from this app's MCP settings"));
    instantHelp(connect_, std::string("Add Orvik to this app's MCP settings and let it use Orvik's tools without asking"));
    instantHelp(copyPrompt_, std::string("Copy a message you can paste into this app so it connects Orvik itself"));
    QObject::connect(connect_, &QPushButton::clicked, this, [this] { setup_.connect(client_); });
    // Unlike the section's copy button, this goes ahead without a helper path and then passes an
    // empty string.
    QObject::connect(disconnect_, &QPushButton::clicked, this, [this] {
        setup_.apply(client_, false, setup_.helperURL().value_or(std::string()));
    });
    // Copies the prompt stored by the last refresh, the one for which the button was shown,
    // instead of asking for a new one at the click. The client's name is localized before it goes
    // into the message.
    QObject::connect(copyPrompt_, &QPushButton::clicked, this, [this] {
        setup_.copyToPasteboard(prompt_, localizedFormat("Copied. Paste it into %@.",
                                                         localized(AIClientSetup::displayName(client_))));
    });
    // Both signals matter: the status decides which button is shown, the busy state whether it can
    // be pressed.
    QObject::connect(&setup_, &AIClientSetup::statusesChanged, this, &AIClientRow::refresh);
    QObject::connect(&setup_, &AIClientSetup::busyChanged, this, &AIClientRow::refresh);
    refresh();
}

// Asks isHidden, not isVisible: a child of a window not yet shown is not visible, although refresh
// has already chosen it. The order of the list does not matter, because refresh shows at most one
// of the three.
QPushButton* AIClientRow::actionButton() const {
    for (QPushButton* button : {connect_, disconnect_, copyPrompt_})
        if (!button->isHidden()) return button;
    return nullptr;
}

void AIClientRow::refresh() {
    PerfCounters::countBody("AIClientRow");
    const auto found = setup_.statuses().find(client_);
    // A client with no entry in the statuses is drawn as not installed, and so offers no button.
    const AIClientSetup::Status status = found == setup_.statuses().end() ? AIClientSetup::Status::notInstalled : found->second;
    name_->setText(uiText(AIClientSetup::displayName(client_)));
    status_->setText(uiText(statusLabel(status)));
    paintStatus(status_, status);
    connect_->setText(uiText("Connect"));
    disconnect_->setText(uiText("Disconnect"));
    copyPrompt_->setText(uiText("Copy Prompt"));
    // The two partly connected statuses, asking each time and another copy, count as open to
    // connection too. For connectedAsking the row shows Connect if the client can be connected
    // directly, otherwise Copy Prompt if there is a prompt, otherwise no button.
    const bool offersConnection = status != AIClientSetup::Status::notInstalled && status != AIClientSetup::Status::connected;
    const bool direct = offersConnection && setup_.canConnectDirectly(client_);
    // The prompt is asked for only where Connect is not possible, which keeps the two buttons from
    // showing together. In other cases the stored prompt is emptied, so none is left over from an
    // earlier status.
    const auto prompt = offersConnection && !direct ? setup_.prompt(client_) : std::nullopt;
    prompt_ = prompt.value_or(std::string());
    disconnect_->setVisible(status == AIClientSetup::Status::connected);
    connect_->setVisible(direct);
    copyPrompt_->setVisible(prompt.has_value());
    // The busy state belongs to the whole setup, not to one client, so while it is set all rows
    // are disabled together and no second operation can be started from them.
    for (QWidget* part : {static_cast<QWidget*>(status_), static_cast<QWidget*>(connect_),
                          static_cast<QWidget*>(disconnect_), static_cast<QWidget*>(copyPrompt_)})
        part->setEnabled(!setup_.busy().has_value());
}

// MARK: - Read grants

AIReadGrantsList::AIReadGrantsList(AIReadGrants& grants, std::string home, QWidget* parent)
    : QWidget(parent), grants_(grants), home_(std::move(home)), heading_(new QLabel(this)) {
    setObjectName("ai-read-grants");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 6, 0, 0);
    column->setSpacing(4);
    heading_->setObjectName("ai-read-grants-heading");
    SettingsSectionLayout::caption(heading_);
    column->addWidget(heading_);
    // The grants get a layout of their own, so refresh can empty it without touching the heading.
    rows_ = new QVBoxLayout;
    rows_->setSpacing(4);
    column->addLayout(rows_);
    QObject::connect(&grants_, &AIReadGrants::pathsChanged, this, &AIReadGrantsList::refresh);
    QObject::connect(&AppLanguageStore::shared(), &AppLanguageStore::languageChanged, this, &AIReadGrantsList::refresh);
    refresh();
}

// Only whole path components count as the home folder. With home "/home/u", "/home/u/Videos"
// becomes "~/Videos" and "/home/u" becomes "~", but "/home/user2" stays as it is, since the
// character after the prefix is "s". Testing for equality first means the index is read only when
// the path is longer than home. An empty home or "/" shortens nothing. `home` is expected without
// a slash at its end; with one, "/home/u/Videos" would not be shortened.
QString AIReadGrantsList::shownPath(const std::string& path, const std::string& home) {
    if (!home.empty() && home != "/" && (path == home || (path.starts_with(home) && path[home.size()] == '/')))
        return QStringLiteral("~") + QString::fromStdString(path.substr(home.size()));
    return QString::fromStdString(path);
}

void AIReadGrantsList::refresh() {
    PerfCounters::countBody("AIReadGrantsList");
    // takeAt hands over the layout item, which must be deleted here; the widget is a separate
    // object. The widget goes by deleteLater because the click on its own Forget button may have
    // led here, and a button must outlive the signal it is sending.
    while (QLayoutItem* item = rows_->takeAt(0)) {
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    const std::vector<std::string>& paths = grants_.paths();
    setVisible(!paths.empty());
    heading_->setText(uiText("AI may also read these places without asking, because you allowed it once:"));
    for (const std::string& path : paths) {
        auto* row = new QWidget(this);
        row->setObjectName("ai-read-grant");
        row->setAccessibleName(QString::fromStdString(path));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(6);
        auto* text = new QLabel(row);
        text->setObjectName("ai-read-grant-path");
        // The smaller font is set before the text is measured below, so the 380 pixels are counted
        // in the size that is drawn.
        QFont font = text->font();
        font.setPointSizeF(font.pointSizeF() * 0.9);
        text->setFont(font);
        const QString shown = shownPath(path, home_);
        // One line, shortened in the middle when the path is too long for the row.
        text->setText(text->fontMetrics().elidedText(shown, Qt::ElideMiddle, 380));
        text->setToolTip(shown);
        line->addWidget(text);
        line->addSpacing(8);
        line->addStretch(1);
        QPushButton* forget = smallButton("ai-read-grant-forget", row);
        forget->setText(uiText("Forget"));
        instantHelp(forget, std::string("Ask again before AI reads files here"));
        // `path` is captured by value: the loop's reference points into the grants' own list,
        // which may change before the click.
        QObject::connect(forget, &QPushButton::clicked, this, [this, path] { grants_.forget(path); });
        line->addWidget(forget);
        rows_->addWidget(row);
    }
}

// MARK: - Section

AIConnectSection::AIConnectSection(AIClientSetup& setup, AIReadGrants* grants, QWidget* parent)
    : QWidget(parent),
      setup_(setup),
      heading_(new QLabel(this)),
      intro_(new QLabel(this)),
      noHelper_(new QLabel(this)),
      connected_(new QWidget(this)),
      copySetup_(new QPushButton(this)),
      message_(new QLabel(this)) {
    setObjectName("settings-ai-connect");
    const SettingsSectionLayout section = SettingsSectionLayout::make(this, heading_);
    QVBoxLayout* layout = section.page;
    QFrame* group = section.group;
    QVBoxLayout* column = section.column;
    intro_->setObjectName("ai-connect-intro");
    SettingsSectionLayout::caption(intro_);
    column->addWidget(intro_);
    noHelper_->setObjectName("ai-connect-no-helper");
    SettingsSectionLayout::caption(noHelper_);
    keepToneInk(noHelper_, QColor(0xC8, 0x5A, 0x00));
    noHelper_->setForegroundRole(QPalette::WindowText);
    column->addWidget(noHelper_);

    auto* inner = new QVBoxLayout(connected_);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(2);
    for (AIClientSetup::Client client : AIClientSetup::allClients) {
        auto* row = new AIClientRow(client, setup_, connected_);
        rows_.push_back(row);
        inner->addWidget(row);
    }
    auto* copyLine = new QHBoxLayout;
    copyLine->addStretch(1);
    copySetup_->setObjectName("ai-copy-setup");
    copySetup_->setAttribute(Qt::WA_MacSmallSize);
    copyLine->addWidget(copySetup_);
    inner->addLayout(copyLine);
    // Without grants no list is built and `grants_` stays null.
    if (grants) {
        grants_ = new AIReadGrantsList(*grants, setup_.home(), connected_);
        inner->addWidget(grants_);
    }
    column->addWidget(connected_);
    message_->setObjectName("ai-connect-message");
    SettingsSectionLayout::caption(message_);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(message_);
    layout->addWidget(group);

    instantHelp(copySetup_, std::string("Copy the MCP configuration (JSON) for apps such as Cursor or Cherry Studio"));
    QObject::connect(copySetup_, &QPushButton::clicked, this, [this] {
        // Asked for at the click, so the copied text names the helper as it is now; with none,
        // nothing is copied and no message is set.
        const auto helper = setup_.helperURL();
        if (!helper) return;
        setup_.copyToPasteboard(setupText(*helper), localized("Copied the configuration."));
    });
    QObject::connect(&setup_, &AIClientSetup::messageChanged, this, &AIConnectSection::refresh);
    QObject::connect(&AppLanguageStore::shared(), &AppLanguageStore::languageChanged, this, &AIConnectSection::retranslate);
    retranslate();
}

// Null for a client that is not among allClients, since the constructor makes rows only for those.
AIClientRow* AIConnectSection::row(AIClientSetup::Client client) const {
    for (AIClientRow* r : rows_)
        if (r->client() == client) return r;
    return nullptr;
}

std::string AIConnectSection::setupText(const std::string& helperPath) {
    return AIClientConfigFiles::addingServer(helperPath, std::nullopt);
}

// The rows follow the new statuses through their own signal. The section refreshes itself as well,
// because it is connected to no signal for the helper's presence, which is therefore looked at
// again on each show.
void AIConnectSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    setup_.refreshStatuses();
    refresh();
}

void AIConnectSection::retranslate() {
    heading_->setText(uiText("AI"));
    // keyGlyphs works on the English text before the translation is looked up, so uiText receives
    // the wording with the key names already replaced.
    intro_->setText(uiText(platform::text::keyGlyphs("Let AI apps such as Claude and Codex edit videos in Orvik. You watch every "
                                             "step in the editor, and Command-Z undoes any of it.")));
    noHelper_->setText(uiText("This copy of Orvik has no AI helper inside, so AI apps cannot connect to it."));
    copySetup_->setText(uiText("Copy Setup for Other Apps"));
    // The rows do not listen for language changes and have to be redrawn from here; the grants
    // list listens for itself.
    for (AIClientRow* r : rows_) r->refresh();
    refresh();
}

void AIConnectSection::refresh() {
    PerfCounters::countBody("AIConnectSection");
    // Either the notice or the whole connection block is shown, never both. The block is one
    // widget, so hiding it takes the rows, the copy line and the grants with it.
    const bool hasHelper = setup_.helperURL().has_value();
    noHelper_->setVisible(!hasHelper);
    connected_->setVisible(hasHelper);
    const auto& message = setup_.message();
    message_->setVisible(message.has_value());
    message_->setText(message ? QString::fromStdString(*message) : QString());
}

}  // namespace tavlen
