/*
 * Builds the Settings window, its pickers and its General page, and keeps them in step with the
 * shared language and theme stores. A picker writes the user's choice to its store, and the
 * store's change signal then refreshes the pickers, pages and window, so what is shown follows the
 * stores. Navigation runs through select(), which sets the row styles, the title and the visible
 * page from one category. It relies on the rows and the stacked pages being in the enum's order.
 * present() reuses an open window or makes and places a new one, and hideEvent() saves the
 * position that the next place() reads.
 */
#include "Tavlen/app/settings/SettingsWindowView.h"
#include "Tavlen/editor/workspace/SettingsSectionLayout.h"
#include "Tavlen/editor/widgets/UIText.h"

#include "Tavlen/ai/clients/AIClientSetup.h"
#include "Tavlen/app/settings/AIAccessSettingsSection.h"
#include "Tavlen/app/settings/AIConnectSection.h"
#include "Tavlen/app/interface/AppLanguage.h"
#include "Tavlen/app/interface/AppLanguageModifier.h"
#include "Tavlen/app/interface/AppThemeModifier.h"
#include "Tavlen/app/settings/OptimizedMediaSettingsSection.h"
#include "Tavlen/ai/recipes/AIRecipeLibrary.h"
#include "Tavlen/ai/ui/AIRecipesList.h"
#include "Tavlen/cloud/ui/PellamSettingsSection.h"
#include "Tavlen/voice/settings/KokoroVoiceSettingsRow.h"
#include "Tavlen/editor/workspace/OptimizedMediaCacheSettings.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/editor/toolbar/SymbolIcon.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "model/project/Localized.h"

#include <QApplication>
#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QHideEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QKeyEvent>
#include <QScrollArea>
#include <QSettings>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>

namespace tavlen {

namespace {

constexpr const char* kPositionKey = "settingsWindowPosition";

// Made on first use and kept for the life of the process. Its destructor does not run, so
// hideEvent() calls sync() itself to get the position onto disk.
QSettings& windowSettings() {
    static QSettings* settings = new QSettings(QSettings::IniFormat, QSettings::UserScope, "Tavlen", "Orvik");
    return *settings;
}

// The fill is worked out from the theme at the moment of the call and baked into the text, so a
// row keeps its old colour until select() sets the style again. The window's theme handler calls
// select() for that reason.
QString rowStyle(bool selected) {
    const AppTheme theme = AppThemeStore::shared().theme();
    QColor fill = AppThemes::selectedFill(theme);
    const QString background = selected ? QStringLiteral("rgba(%1,%2,%3,%4)")
                                              .arg(fill.red())
                                              .arg(fill.green())
                                              .arg(fill.blue())
                                              .arg(fill.alpha())
                                        : QStringLiteral("transparent");
    return QStringLiteral("QPushButton { text-align: left; padding: 10px; border: none; border-radius: 6px; "
                          "background: %1; }")
        .arg(background);
}
}  // namespace

namespace SettingsCategories {

// The sidebar buttons' object names are built from these texts, so changing one also changes the
// name by which a button is found. The return after the switch covers a value outside the enum.
std::string_view rawValue(SettingsCategory c) {
    switch (c) {
    case SettingsCategory::general: return "general";
    case SettingsCategory::ai: return "ai";
    case SettingsCategory::editing: return "editing";
    case SettingsCategory::cache: return "cache";
    case SettingsCategory::pellam: return "pellam";
    }
    return "general";
}

// Searches the same table that rawValue() writes from, so the two directions cannot drift apart.
// The match is exact and case-sensitive: "cache" is found, while "Cache" and empty text give
// nullopt.
std::optional<SettingsCategory> fromRaw(std::string_view raw) {
    for (SettingsCategory c : all)
        if (rawValue(c) == raw) return c;
    return std::nullopt;
}

// These English titles are the keys handed to uiText() wherever a title is shown, so they stay
// untranslated here.
std::string_view title(SettingsCategory c) {
    switch (c) {
    case SettingsCategory::general: return "General";
    case SettingsCategory::ai: return "Connect AI";
    case SettingsCategory::editing: return "Editing & Voices";
    case SettingsCategory::cache: return "Media Cache";
    case SettingsCategory::pellam: return "Pellam";
    }
    return "General";
}

std::string_view symbol(SettingsCategory c) {
    switch (c) {
    case SettingsCategory::general: return "slider.horizontal.3";
    case SettingsCategory::ai: return "cpu";
    case SettingsCategory::editing: return "film.stack";
    case SettingsCategory::cache: return "internaldrive";
    case SettingsCategory::pellam: return "person.crop.circle";
    }
    return "slider.horizontal.3";
}

}  // namespace SettingsCategories

// MARK: - Pickers

AppLanguagePicker::AppLanguagePicker(bool showsLabel, QWidget* parent) : QWidget(parent), box_(new QComboBox(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (showsLabel) {
        label_ = new QLabel(this);
        layout->addWidget(label_);
    }
    layout->addWidget(box_, 1);
    box_->setObjectName("settings-language");
    // Each entry carries its enum value as item data, so choosing and finding a language does not
    // depend on the order of the entries.
    for (AppLanguage l : AppLanguages::all)
        box_->addItem(QString::fromUtf8(AppLanguages::displayName(l).data()), static_cast<int>(l));
    // activated fires for a choice by the user, not for setCurrentIndex(). sync() can therefore
    // move the selection without writing back to the store and starting a loop.
    connect(box_, &QComboBox::activated, this, [this](int index) {
        AppLanguageStore::shared().setLanguage(static_cast<AppLanguage>(box_->itemData(index).toInt()));
    });
    connect(&AppLanguageStore::shared(), &AppLanguageStore::languageChanged, this, &AppLanguagePicker::sync);
    sync();
}

void AppLanguagePicker::sync() {
    PerfCounters::countBody("AppLanguagePicker");
    if (label_) label_->setText(uiText("Language"));
    // The selection is read back from the store, so a change made elsewhere shows here too. A
    // language with no entry gives index -1, which leaves the box with nothing selected.
    box_->setCurrentIndex(box_->findData(static_cast<int>(AppLanguageStore::shared().language())));
}

AppThemePicker::AppThemePicker(bool showsLabel, QWidget* parent) : QWidget(parent), box_(new QComboBox(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (showsLabel) {
        label_ = new QLabel(this);
        layout->addWidget(label_);
    }
    layout->addWidget(box_, 1);
    box_->setObjectName("settings-theme");
    connect(box_, &QComboBox::activated, this, [this](int index) {
        AppThemeStore::shared().setTheme(static_cast<AppTheme>(box_->itemData(index).toInt()));
    });
    connect(&AppThemeStore::shared(), &AppThemeStore::themeChanged, this, &AppThemePicker::retranslate);
    // Unlike the language names, the theme names are translated, so this picker follows both
    // stores.
    connect(&AppLanguageStore::shared(), &AppLanguageStore::languageChanged, this, &AppThemePicker::retranslate);
    retranslate();
}

void AppThemePicker::retranslate() {
    PerfCounters::countBody("AppThemePicker");
    if (label_) label_->setText(uiText("Theme"));
    // The entries are rebuilt to get their names in the new language. Clearing also drops the
    // selection, so it has to be set again from the store after the entries are back.
    box_->clear();
    for (AppTheme t : {AppTheme::forest, AppTheme::classic}) box_->addItem(uiText(AppThemes::title(t)), static_cast<int>(t));
    box_->setCurrentIndex(box_->findData(static_cast<int>(AppThemeStore::shared().theme())));
}

// MARK: - General

GeneralSettingsSection::GeneralSettingsSection(QWidget* parent)
    : QWidget(parent), heading_(new QLabel(this)), note_(new QLabel(this)) {
    const SettingsSectionLayout section = SettingsSectionLayout::make(this, heading_);
    QVBoxLayout* layout = section.page;
    QFrame* group = section.group;
    QVBoxLayout* column = section.column;
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    languageLabel_ = new QLabel(group);
    themeLabel_ = new QLabel(group);
    // The pickers are made without their own labels, because the form's label column already names
    // them and retranslate() keeps those labels current.
    form->addRow(languageLabel_, new AppLanguagePicker(false, group));
    form->addRow(themeLabel_, new AppThemePicker(false, group));
    column->addLayout(form);
    note_->setWordWrap(true);
    note_->setObjectName("restartNote");
    QFont nf = note_->font();
    // Scaled from the inherited font, so the note stays in proportion to it: 10 pt becomes 9 pt.
    nf.setPointSizeF(nf.pointSizeF() * 0.9);
    note_->setFont(nf);
    note_->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(note_);
    layout->addWidget(group);
    layout->addStretch(1);
    connect(&AppLanguageStore::shared(), &AppLanguageStore::languageChanged, this, &GeneralSettingsSection::retranslate);
    retranslate();
}

void GeneralSettingsSection::retranslate() {
    PerfCounters::countBody("GeneralSettingsSection");
    heading_->setText(uiText("Interface"));
    languageLabel_->setText(uiText("Language"));
    themeLabel_->setText(uiText("Theme"));
    note_->setText(uiText("The app’s own text switches right away. The menu bar and system dialogs follow after you quit "
                      "and reopen Orvik."));
    // Checked again at each language change, so the note can appear after one switch and go away
    // after another that no longer needs a restart.
    note_->setVisible(AppLanguageStore::shared().needsRestart());
}

// MARK: - Window

SettingsWindowView::SettingsWindowView(QWidget* parent, AISettingsStores ai, PellamSettingsStores pellam)
    : QWidget(parent, Qt::Window), title_(new QLabel(this)), detail_(new QStackedWidget(this)) {
    setObjectName("settings");
    setFixedSize(750, 520);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* sidebar = new QWidget(this);
    sidebar->setObjectName("settingsSidebar");
    sidebar->setFixedWidth(164);
    sidebar->setAutoFillBackground(true);
    auto* side = new QVBoxLayout(sidebar);
    side->setContentsMargins(8, 15, 8, 8);
    side->setSpacing(5);
    // The buttons are stored in the order of the category table, which matches the enum's values.
    // row() uses the enum value as an index into this list, so the two orders must stay the same.
    for (SettingsCategory c : SettingsCategories::all) {
        auto* button = new QPushButton(sidebar);
        button->setObjectName("settings-category-" + QString::fromUtf8(SettingsCategories::rawValue(c).data()));
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        // The category is captured by value, since the loop variable is gone by the time the
        // button is clicked.
        connect(button, &QPushButton::clicked, this, [this, c] { select(c); });
        side->addWidget(button);
        rows_.push_back(button);
    }
    side->addStretch(1);
    auto* product = new QLabel("Orvik", sidebar);
    product->setObjectName("settingsProductName");
    product->setContentsMargins(10, 10, 10, 10);
    // In the caption size and the secondary ink, below the categories' own text.
    SettingsSectionLayout::caption(product);
    side->addWidget(product);
    row->addWidget(sidebar);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setForegroundRole(QPalette::Mid);
    row->addWidget(divider);

    auto* detail = new QWidget(this);
    auto* column = new QVBoxLayout(detail);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    title_->setContentsMargins(24, 22, 24, 8);
    QFont tf = title_->font();
    tf.setPointSizeF(tf.pointSizeF() * 1.5);
    tf.setWeight(QFont::Medium);
    title_->setFont(tf);
    // The extra 30 pixels are the label's top and bottom margins, 22 + 8, so one line of the
    // enlarged font fits without being cut.
    title_->setMinimumHeight(QFontMetrics(tf).height() + 30);
    title_->setAlignment(Qt::AlignLeft | Qt::AlignBottom);
    column->addWidget(title_);
    // General takes page 0, which is why the loop below starts at 1. select() turns a category
    // straight into a page index, so each pass must add exactly one page, and each branch that
    // adds one ends with continue.
    detail_->addWidget(new GeneralSettingsSection(detail_));
    // The other categories' sections come from their own parts of the application; until
    // those are built, each page says so in one line.
    for (std::size_t i = 1; i < std::size(SettingsCategories::all); ++i) {
        if (SettingsCategories::all[i] == SettingsCategory::ai) {
            // The permission mode above the connections, in one scrolling form.
            auto* scroll = new QScrollArea(detail_);
            scroll->setObjectName("settings-ai");
            scroll->setFrameShape(QFrame::NoFrame);
            // The form is resized to the viewport's width, so its text wraps there. With the
            // horizontal bar switched off, wider content could not be scrolled into view.
            scroll->setWidgetResizable(true);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            auto* form = new QWidget(scroll);
            auto* sections = new QVBoxLayout(form);
            sections->setContentsMargins(0, 0, 0, 0);
            sections->setSpacing(0);
            sections->addWidget(new AIAccessSettingsSection(ai.access, form));
            sections->addWidget(new AIConnectSection(AIClientSetup::shared(), ai.grants, form));
            sections->addStretch(1);
            scroll->setWidget(form);
            scroll->viewport()->setAutoFillBackground(false);
            // setWidget() turns background filling on for the widget it is given, so this has to
            // come after it for the window's own colour to show through.
            form->setAutoFillBackground(false);
            detail_->addWidget(scroll);
            continue;
        }
        if (SettingsCategories::all[i] == SettingsCategory::cache) {
            detail_->addWidget(new OptimizedMediaSettingsSection(OptimizedMediaCacheSettings::shared(), detail_));
            continue;
        }
        // Both stores are needed because both are dereferenced below. If either is null, the
        // category falls through to the page with the "not available" note. The choice is made
        // once, while the window is being built.
        if (SettingsCategories::all[i] == SettingsCategory::pellam && pellam.account && pellam.spend) {
            auto* scroll = new QScrollArea(detail_);
            scroll->setObjectName("settings-pellam-page");
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidgetResizable(true);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            auto* section = new PellamSettingsSection(*pellam.account, *pellam.spend, scroll);
            // Kept so that select() can clear the typed key when the user comes to this page. It
            // stays null when the note page is used instead.
            pellamSection_ = section;
            section->setAutoFillBackground(false);
            scroll->setWidget(section);
            scroll->viewport()->setAutoFillBackground(false);
            detail_->addWidget(scroll);
            continue;
        }
        auto* page = new QWidget(detail_);
        auto* layout = new QVBoxLayout(page);
        layout->setContentsMargins(24, 8, 24, 8);
        if (SettingsCategories::all[i] == SettingsCategory::pellam) {
            // Before the launch has made the account, there is nothing to show yet.
            auto* note = new QLabel(page);
            note->setObjectName("pellam-unavailable");
            note->setWordWrap(true);
            note->setForegroundRole(QPalette::PlaceholderText);
            layout->addWidget(note);
            layout->addStretch(1);
            // The label has no text yet. retranslate() fills it at the end of the constructor and
            // again at each language change.
            pellamNote_ = note;
            detail_->addWidget(page);
            continue;
        }
        if (SettingsCategories::all[i] == SettingsCategory::editing) {
            // The user's editing styles, in a group of their own.
            auto* styles = new QFrame(page);
            styles->setObjectName("settings-editing-styles");
            styles->setFrameShape(QFrame::StyledPanel);
            auto* stylesLayout = new QVBoxLayout(styles);
            stylesLayout->addWidget(new AIRecipesList(AIRecipeLibrary::shared(), styles));
            layout->addWidget(styles);
            // Below them, the on-device voices in a section of their own.
            auto* voices = new QFrame(page);
            voices->setObjectName("settings-editing-voices");
            voices->setFrameShape(QFrame::StyledPanel);
            auto* voicesLayout = new QVBoxLayout(voices);
            voicesLayout->addWidget(new KokoroVoiceSettingsRow(KokoroVoicePack::shared(), voices));
            layout->addWidget(voices);
            layout->addStretch(1);
            detail_->addWidget(page);
            continue;
        }
        auto* note = new QLabel(page);
        note->setObjectName("settingsNote");
        note->setWordWrap(true);
        note->setForegroundRole(QPalette::PlaceholderText);
        layout->addWidget(note);
        layout->addStretch(1);
        notes_.push_back(note);
        detail_->addWidget(page);
    }
    column->addWidget(detail_, 1);
    row->addWidget(detail, 1);

    followAppLanguage(this);
    followAppTheme(this);
    // Runs once below and then at each theme change. It ends with select() because the row styles
    // hold fixed colours, so it must not run before the rows and pages exist.
    auto restyle = [this, sidebar] {
        const AppTheme theme = AppThemeStore::shared().theme();
        QPalette p = palette();
        if (theme == AppTheme::forest) p.setColor(QPalette::Window, AppThemes::panelBackground(theme));
        setPalette(p);
        QPalette sp = p;
        QColor fill = AppThemes::quaternaryFill(theme, 0.3);
        // In the classic theme the sidebar is derived from the window's own colour: darker(104)
        // divides its brightness by 1.04, so 240 becomes about 230.
        if (theme == AppTheme::classic) fill = p.color(QPalette::Window).darker(104);
        sp.setColor(QPalette::Window, fill);
        sidebar->setPalette(sp);
        select(selection_);
    };
    connect(&AppThemeStore::shared(), &AppThemeStore::themeChanged, this, restyle);
    connect(&AppLanguageStore::shared(), &AppLanguageStore::languageChanged, this, &SettingsWindowView::retranslate);
    restyle();
    retranslate();
}

// An open window keeps its place and the stores it was made with; the stores passed in this call
// count only when a new window is made. Closing deletes the window, which empties the QPointer, so
// the next call builds a fresh one.
SettingsWindowView* SettingsWindowView::present(QPointer<SettingsWindowView>& window, QWidget* over, AISettingsStores ai,
                                                PellamSettingsStores pellam) {
    if (!window) {
        window = new SettingsWindowView(nullptr, ai, pellam);
        window->setAttribute(Qt::WA_DeleteOnClose);
        // Placed before it is shown, so it does not appear in one spot and then jump to another.
        window->place(over);
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

// Tries the saved position first, then the centre of the user's window, and with neither leaves
// the choice to the window system.
void SettingsWindowView::place(QWidget* over) {
    const QVariant kept = windowSettings().value(kPositionKey);
    if (kept.canConvert<QPoint>()) {
        const QRect last(kept.toPoint(), size());
        // Only while most of it lies on a screen that is still there.
        if (QScreen* screen = QGuiApplication::screenAt(last.center()); screen && screen->availableGeometry().contains(last.center())) {
            move(last.topLeft());
            return;
        }
    }
    if (!over) return;  // the window system places it
    const QRect anchor = over->window()->frameGeometry();
    QRect target(QPoint(), size());
    target.moveCenter(anchor.center());
    QScreen* screen = over->window()->screen();
    if (screen) {
        const QRect room = screen->availableGeometry();
        // Keeps the window inside the available area. With room from 0 to 1919 the left edge can
        // be at most 1919 - 750 = 1169. The inner max holds the upper limit at or above the lower
        // one, as clamp() requires; in a room narrower than the window, the left edge stays at the
        // room's left.
        target.moveLeft(std::clamp(target.left(), room.left(), std::max(room.left(), room.right() - target.width())));
        target.moveTop(std::clamp(target.top(), room.top(), std::max(room.top(), room.bottom() - target.height())));
    }
    move(target.topLeft());
}

void SettingsWindowView::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingsWindowView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // The next Settings window opens here.
    if (!event->spontaneous()) {
        windowSettings().setValue(kPositionKey, pos());
        windowSettings().sync();
    }
}

QPushButton* SettingsWindowView::row(SettingsCategory category) const { return rows_[static_cast<std::size_t>(category)]; }

// Also called with the current category, by the theme and language handlers, to redraw the row
// styles and the title. The key is cleared only when the category really changes, so a switch of
// language or theme does not wipe what the user is typing.
void SettingsWindowView::select(SettingsCategory category) {
    PerfCounters::countBody("SettingsWindowView");
    // The cloud account's page starts with an empty key entry each time it is shown: a key
    // typed and left unsaved does not wait there.
    if (category != selection_ && category == SettingsCategory::pellam && pellamSection_) pellamSection_->clearTypedKey();
    selection_ = category;
    for (SettingsCategory c : SettingsCategories::all) {
        QPushButton* b = row(c);
        b->setStyleSheet(rowStyle(c == category));
        b->setAccessibleDescription(c == category ? QStringLiteral("selected") : QString());
    }
    // The title is a plain label with no buddy, so "&" shows as it is and needs no doubling here,
    // unlike on the buttons.
    title_->setText(uiText(SettingsCategories::title(category)));
    detail_->setCurrentIndex(static_cast<int>(category));
}

void SettingsWindowView::retranslate() {
    setWindowTitle(uiText("Settings"));
    for (QLabel* note : notes_) note->setText(uiText("These settings are not available in this build yet."));
    if (pellamNote_) pellamNote_->setText(uiText("The Pellam account is not available yet."));
    for (SettingsCategory c : SettingsCategories::all) {
        QPushButton* b = row(c);
        // "&" would mark a mnemonic ("Editing & Voices").
        b->setText(uiText(SettingsCategories::title(c)).replace('&', QStringLiteral("&&")));
        // The category's symbol, in the row's own ink: the desktop's coloured pictures read
        // poorly on the sidebar.
        b->setIcon(SymbolIcon::icon(SettingsCategories::symbol(c)));
    }
    // Sets the title again in the new language; the page stays the same because the category does.
    select(selection_);
}

}  // namespace tavlen
