/*
 * Lays out a browser for a music and a sound-effect library and keeps it in step with their
 * stores, the download cache and the open project. User input sets kind_, query_ or activeTags_,
 * the stores and the cache send signals, and both lead to refresh(), which works out the chips,
 * the page on view and the bottom bar from the selected store. Project edits redraw just the
 * badge. Rows come from makeRow(), whose callbacks lead to the audition or to add(), which fetches
 * the file through the cache and then puts a clip on the timeline.
 */
#include "Tavlen/tools/audiolibrary/AudioLibraryPanel.h"
#include "Tavlen/editor/widgets/SymbolLabel.h"

#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/inspector/InspectorWidgets.h"
#include "Tavlen/editor/preview/TransportControls.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/media/formatting/MediaFormatters.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/media/playback/PlayerClock.h"
#include "Tavlen/media/tooltips/InstantHelp.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryAudition.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryCache.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryCredits.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryCreditsView.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryDrag.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryLook.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryRow.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryRowList.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryStore.h"
#include "Tavlen/tools/audiolibrary/AudioLibraryTags.h"
#include "model/project/Localized.h"
#include "model/timeline/TimelineState.h"
#include "Tavlen/editor/widgets/ToneInk.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <atomic>
#include <memory>
#include <variant>

namespace tavlen {

namespace fs = std::filesystem;

namespace {

QString text(std::string_view english) { return InspectorWidgets::text(english); }

QLabel* symbolLabel(std::string_view symbol, int side, QWidget* parent) {
    auto* l = new QLabel(parent);
    keepSymbol(l, symbol, side);
    l->setAccessibleName(QString::fromUtf8(symbol.data(), static_cast<int>(symbol.size())));
    // The mouse goes through to the widget underneath, so a press on an icon inside a BarButton is
    // a press on the button.
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return l;
}

// A plain button of the bottom bar: its whole frame clicks, its look is what it holds.
class BarButton final : public QAbstractButton {
public:
    // The row is installed as the button's own layout, so labels added through row() lie inside
    // the clickable frame. Focus comes by Tab and not by click, so using the button leaves the
    // keyboard where it was, for instance in the search field.
    explicit BarButton(QWidget* parent) : QAbstractButton(parent), row_(new QHBoxLayout(this)) {
        row_->setContentsMargins(0, 0, 0, 0);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QHBoxLayout* row() const { return row_; }
    // Both sizes come from the row, so the button's width follows its labels, as when the badge
    // hides or the size text grows.
    QSize sizeHint() const override { return row_->sizeHint(); }
    QSize minimumSizeHint() const override { return row_->minimumSize(); }

protected:
    // Nothing is drawn unless the button is held down; the child labels paint themselves on top of
    // the faint fill.
    void paintEvent(QPaintEvent*) override {
        if (!isDown()) return;
        QPainter p(this);
        QColor c = palette().color(QPalette::WindowText);
        c.setAlphaF(0.08f);
        p.fillRect(rect(), c);
    }

private:
    QHBoxLayout* row_;
};

// The count on the credits button, on a capsule.
class BadgeLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.1f);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        // The half-pixel inset keeps the smooth edge inside the widget, and a radius of half the
        // height makes the ends full half circles: a label 15 high gives a shape 14 high with a
        // radius of 7.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
        // The painter has to end here, because QLabel opens its own on the same widget and Qt
        // allows one at a time. The text then lands over the capsule.
        p.end();
        QLabel::paintEvent(event);
    }
};

// The accent is read from the theme at each call, so a chip takes a new accent the next time
// refreshChips() styles it.
QString chipStyle(bool active) {
    const QColor accent = AppThemes::accentColor(AppThemeStore::shared().theme());
    if (active)
        return QString("QPushButton { background: %1; color: white; border: none; border-radius: 8px;"
                       " padding: 2px 6px; }")
            .arg(accent.name());
    return "QPushButton { background: rgba(128,128,128,0.16); border: none; border-radius: 8px; padding: 2px 6px; }"
           " QPushButton:pressed { background: rgba(128,128,128,0.3); }";
}

}  // namespace

// MARK: - Derived values

std::vector<AudioLibraryTag> AudioLibraryPanel::availableTags(const std::vector<AudioLibraryItem>& list) {
    return AudioLibraryTags::availableTags(list);
}

std::vector<AudioLibraryItem> AudioLibraryPanel::filteredItems(const std::vector<AudioLibraryItem>& list,
                                                               std::string_view query,
                                                               const std::set<std::string>& activeTags) {
    return AudioLibraryTags::filteredItems(list, query, activeTags);
}

// A set, so an item counts once however many clips use it: three clips with the same key and one
// with another give 2 on the badge. Clips without a key, or with an empty one, are left out.
std::set<std::string> AudioLibraryPanel::usedIDs(const TimelineState& state) {
    std::set<std::string> ids;
    for (const EditClip& clip : state.allClips())
        if (clip.remoteKey && !clip.remoteKey->empty()) ids.insert(*clip.remoteKey);
    return ids;
}

bool AudioLibraryPanel::showsCreditsButton(const std::vector<AudioLibraryItem>& list) {
    return std::any_of(list.begin(), list.end(), [](const AudioLibraryItem& i) { return AudioLibraryCredits::needsCredit(i); });
}

std::string AudioLibraryPanel::sizeText(std::optional<std::int64_t> folderBytes) {
    if (!folderBytes || *folderBytes <= 0) return "\u2014";
    return sharedByteCountFormatter().string(*folderBytes);
}

// Anything but a loaded store gives an empty list, whatever its state still holds. refresh()
// relies on this to take away the chips and the bottom bar while a library loads or after it
// failed.
std::vector<AudioLibraryItem> AudioLibraryPanel::selectedList(const AudioLibraryStore& store) {
    const AudioLibraryStore::State& state = store.state();
    if (state.which != AudioLibraryStore::State::Case::loaded) return {};
    return state.items;
}

// As a factor on the amplitude, −8 dB is 10^(−8/20), about 0.40, and 0 dB is 1.
double AudioLibraryPanel::addedGainDB(const AudioLibraryItem& item) { return item.kind == Kind::sfx ? -8.0 : 0.0; }

// MARK: - The panel

AudioLibraryPanel::AudioLibraryPanel(VideoEditProject& project, PlayerClock& clock, Options options, QWidget* parent)
    : QWidget(parent), project_(project), clock_(clock),
      music_(options.music ? options.music : &AudioLibraryStore::music()),
      effects_(options.effects ? options.effects : &AudioLibraryStore::effects()),
      cache_(options.cache ? options.cache : &AudioLibraryCache::shared()),
      audition_(options.audition ? options.audition : &AudioLibraryAudition::shared()),
      isChinese_(std::move(options.isChinese)) {
    setObjectName("AudioLibraryPanel");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The library switch.
    auto* switchRow = new QHBoxLayout;
    switchRow->setContentsMargins(8, 6, 8, 0);
    switchRow->setSpacing(0);
    kinds_ = new QButtonGroup(this);
    kinds_->setExclusive(true);
    for (Kind k : {Kind::music, Kind::sfx}) {
        auto* b = new QToolButton(this);
        b->setCheckable(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        b->setFont(AudioLibraryLook::font(11));
        b->setAccessibleName(QString::fromLatin1(AudioLibraryItem::rawValue(k).data()));
        // The button's id is the number of its Kind, so kindButton() and the idClicked handler can
        // turn one into the other with a cast.
        kinds_->addButton(b, static_cast<int>(k));
        switchRow->addWidget(b);
    }
    // Has to agree with the initial value of kind_, since setKind() does no more than check the
    // button when the kind stays the same.
    kindButton(Kind::music)->setChecked(true);
    // idClicked comes from a user's click and not from setChecked(), so the setChecked() in
    // setKind() does not call back into it.
    connect(kinds_, &QButtonGroup::idClicked, this, [this](int id) { setKind(static_cast<Kind>(id)); });
    column->addLayout(switchRow);

    // The search line.
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(8, 6, 8, 6);
    searchRow->setSpacing(4);
    QLabel* glass = symbolLabel("magnifyingglass", 11, this);
    AudioLibraryLook::fade(glass, 0.6);
    searchRow->addWidget(glass);
    search_ = new QLineEdit(this);
    search_->setObjectName("AudioLibrarySearch");
    search_->setFrame(false);
    search_->setFont(AudioLibraryLook::font(11));
    search_->setStyleSheet("QLineEdit { background: transparent; }");
    searchRow->addWidget(search_, 1);
    clearSearch_ = InspectorWidgets::symbolButton("xmark.circle.fill", this);
    clearSearch_->setAccessibleName("xmark.circle.fill");
    clearSearch_->hide();
    searchRow->addWidget(clearSearch_);
    // textChanged fires for typing and for setText() alike, so both ways of changing the search
    // end in setQuery(), which ignores a text it already has.
    connect(search_, &QLineEdit::textChanged, this, [this](const QString& t) { setQuery(t.toStdString()); });
    connect(clearSearch_, &QToolButton::clicked, this, [this] { setQuery({}); });
    column->addLayout(searchRow);

    // The chips.
    chipStrip_ = new QScrollArea(this);
    chipStrip_->setObjectName("AudioLibraryChips");
    chipStrip_->setFrameShape(QFrame::NoFrame);
    // Hiding both bars does not stop the strip from scrolling; chips that do not fit are still
    // reached with the wheel.
    chipStrip_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipStrip_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    chipStrip_->setWidgetResizable(true);
    chipStrip_->viewport()->setAutoFillBackground(false);
    chipRow_ = new QWidget;
    chipRow_->setAutoFillBackground(false);
    chipLayout_ = new QHBoxLayout(chipRow_);
    chipLayout_->setContentsMargins(8, 0, 8, 6);
    chipLayout_->setSpacing(4);
    // The stretch stays the last entry of the layout. refreshChips() inserts the chips in front of
    // it, which keeps them packed to the left.
    chipLayout_->addStretch(1);
    chipStrip_->setWidget(chipRow_);
    chipStrip_->hide();
    column->addWidget(chipStrip_);
    column->addWidget(InspectorWidgets::divider(this));

    // The content by the store's state.
    content_ = new QStackedWidget(this);
    spinnerPage_ = new QWidget(content_);
    {
        auto* l = new QVBoxLayout(spinnerPage_);
        auto* spin = new BusyMark(spinnerPage_);
        spin->setFixedSize(16, 16);
        l->addStretch(1);
        l->addWidget(spin, 0, Qt::AlignHCenter);
        l->addStretch(1);
    }
    failedPage_ = new QWidget(content_);
    {
        auto* l = new QVBoxLayout(failedPage_);
        l->setContentsMargins(12, 0, 12, 0);
        l->setSpacing(8);
        failedMessage_ = new QLabel(failedPage_);
        failedMessage_->setFont(AudioLibraryLook::font(AudioLibraryLook::smallestCaptionPixels));
        failedMessage_->setAlignment(Qt::AlignHCenter);
        failedMessage_->setWordWrap(true);
        AudioLibraryLook::fade(failedMessage_, 0.6);
        tryAgain_ = new QPushButton(failedPage_);
        tryAgain_->setFont(AudioLibraryLook::font(11));
        tryAgain_->setAutoDefault(false);
        // store() is asked at the click, so the retry loads the library selected then and not the
        // one selected when the button was made.
        connect(tryAgain_, &QPushButton::clicked, this, [this] { store().load(); });
        l->addStretch(1);
        l->addWidget(failedMessage_);
        l->addWidget(tryAgain_, 0, Qt::AlignHCenter);
        l->addStretch(1);
    }
    emptyPage_ = new QWidget(content_);
    {
        auto* l = new QVBoxLayout(emptyPage_);
        empty_ = new QLabel(emptyPage_);
        empty_->setFont(AudioLibraryLook::font(AudioLibraryLook::smallestCaptionPixels));
        empty_->setAlignment(Qt::AlignHCenter);
        AudioLibraryLook::fade(empty_, 0.6);
        l->addStretch(1);
        l->addWidget(empty_);
        l->addStretch(1);
    }
    // The list calls back into makeRow() for its rows, so the panel must have its cache, audition
    // and project in place before items are set.
    list_ = new AudioLibraryRowList([this](const AudioLibraryItem& item, QWidget* p) { return makeRow(item, p); },
                                    content_);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    for (QWidget* page : {spinnerPage_, failedPage_, emptyPage_, static_cast<QWidget*>(list_)}) content_->addWidget(page);
    column->addWidget(content_, 1);

    // The bottom bar.
    bottomBar_ = new QWidget(this);
    {
        auto* outer = new QVBoxLayout(bottomBar_);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->setSpacing(0);
        outer->addWidget(InspectorWidgets::divider(bottomBar_));
        auto* bar = new QHBoxLayout;
        bar->setContentsMargins(10, 6, 10, 6);
        bar->setSpacing(4);
        auto* credits = new BarButton(bottomBar_);
        credits->setObjectName("AudioLibraryCredits");
        credits->row()->setSpacing(4);
        QLabel* info = symbolLabel("info.circle", 11, credits);
        AudioLibraryLook::fade(info, 0.6);
        credits->row()->addWidget(info);
        creditsText_ = new QLabel(credits);
        creditsText_->setFont(AudioLibraryLook::font(AudioLibraryLook::smallestCaptionPixels));
        creditsText_->setAttribute(Qt::WA_TransparentForMouseEvents);
        AudioLibraryLook::fade(creditsText_, 0.6);
        credits->row()->addWidget(creditsText_);
        badge_ = new BadgeLabel(credits);
        badge_->setFont(AudioLibraryLook::digits(AudioLibraryLook::smallestCaptionPixels));
        badge_->setContentsMargins(5, 0, 5, 0);
        badge_->setAlignment(Qt::AlignCenter);
        badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
        AudioLibraryLook::fade(badge_, 0.6);
        // Stays hidden until refreshBadge() finds a used item, so a 0 is not shown.
        badge_->hide();
        credits->row()->addWidget(badge_);
        instantHelp(credits, std::string("Where this music comes from, and how to credit it"));
        connect(credits, &QAbstractButton::clicked, this, &AudioLibraryPanel::showCredits);
        credits_ = credits;
        bar->addWidget(credits_);
        bar->addStretch(1);
        auto* downloads = new BarButton(bottomBar_);
        downloads->setObjectName("AudioLibraryDownloads");
        downloads->row()->setSpacing(3);
        QLabel* arrow = symbolLabel("arrow.down.circle", 11, downloads);
        AudioLibraryLook::fade(arrow, 0.6);
        downloads->row()->addWidget(arrow);
        downloadsSize_ = new QLabel(downloads);
        downloadsSize_->setFont(AudioLibraryLook::digits(AudioLibraryLook::smallestCaptionPixels));
        downloadsSize_->setAttribute(Qt::WA_TransparentForMouseEvents);
        AudioLibraryLook::fade(downloadsSize_, 0.6);
        downloads->row()->addWidget(downloadsSize_);
        instantHelp(downloads, std::string("Downloaded tracks \u2014 click to free the space"));
        connect(downloads, &QAbstractButton::clicked, this, &AudioLibraryPanel::confirmRemoveDownloads);
        // changeEvent() takes a non-null downloads_ as the sign that the panel is built. Keep this
        // assignment after those of the widgets that refreshTexts() and refresh() touch, or a
        // language change during construction would reach a null pointer.
        downloads_ = downloads;
        bar->addWidget(downloads_);
        outer->addLayout(bar);
    }
    column->addWidget(bottomBar_);

    // Both stores are watched for as long as the panel lives. The cache is told about a change in
    // either one, but the view is redrawn just for the store that is selected when the signal
    // arrives; the other is read when setKind() switches to it.
    for (AudioLibraryStore* s : {music_, effects_}) {
        connect(s, &AudioLibraryStore::stateChanged, this, [this, s] {
            tellCacheLoadedItems();
            if (s == &store()) refresh();
        });
        connect(s, &AudioLibraryStore::isStaleChanged, this, [this, s] {
            if (s == &store()) refresh();
        });
    }
    connect(cache_, &AudioLibraryCache::cachedIDsChanged, this, &AudioLibraryPanel::refresh);
    connect(cache_, &AudioLibraryCache::folderBytesChanged, this, &AudioLibraryPanel::refresh);
    // An edit of the timeline can change which items are used but not the lists, so the badge
    // alone is worked out again instead of the rows and chips.
    connect(&project_, &VideoEditProject::stateChanged, this, [this] { refreshBadge(); });
    // The handler holds the project weakly and checks it before use. With the panel as its context
    // the connection also ends when the panel does, and an empty reason gives no notice.
    QPointer<VideoEditProject> owner(&project_);
    connect(audition_, &AudioLibraryAudition::failed, this, [owner](const QString& reason) {
        if (owner && !reason.isEmpty()) owner->setNotice(reason.toStdString());
    });
    // The texts come first, as refresh() does not set them. The stores may have loaded before this
    // panel was made, in which case no stateChanged follows, so the cache is told and the view
    // filled here by hand.
    refreshTexts();
    tellCacheLoadedItems();
    refresh();
}

void AudioLibraryPanel::tellCacheLoadedItems() {
    // The cache lists a file as downloaded only while it is the one its listed item names now.
    std::vector<AudioLibraryCacheItem> items;
    // Both libraries go into one list, whichever is on view. A store that is not loaded adds
    // nothing, so with music loaded and effects still loading the cache hears of the music alone,
    // and of both once the effects arrive.
    for (const AudioLibraryStore* s : {music_, effects_})
        for (const AudioLibraryItem& item : selectedList(*s)) items.push_back(AudioLibraryCacheItem::of(item));
    // With nothing loaded the cache keeps what it was last told, so a reload or a failure does not
    // wipe its list. An unchanged list is not sent again.
    if (items.empty() || items == toldItems_) return;
    toldItems_ = items;
    cache_->setLoadedItems(items);
}

AudioLibraryPanel::AudioLibraryPanel(VideoEditProject& project, PlayerClock& clock, QWidget* parent)
    : AudioLibraryPanel(project, clock, Options{}, parent) {}

AudioLibraryPanel::~AudioLibraryPanel() {
    // An open credits sheet may be this panel's child: it goes first, while the panel is still
    // whole, so its destroyed signal never reaches a panel that is half torn down.
    if (creditsSheet_) {
        disconnect(creditsSheet_, nullptr, this, nullptr);
        delete creditsSheet_;
    }
}

// The selection is looked up at each call, so code that changes kind_ has to do so before it calls
// this.
AudioLibraryStore& AudioLibraryPanel::store() const { return kind_ == Kind::sfx ? *effects_ : *music_; }

// A function given in the options decides first. Otherwise the locale's name does, by its first
// letters: "zh_CN" and "zh_TW" count as Chinese, "en_US" does not.
bool AudioLibraryPanel::isChinese() const {
    if (isChinese_) return isChinese_();
    return locale().name().startsWith("zh");
}

QAbstractButton* AudioLibraryPanel::kindButton(Kind kind) const { return kinds_->button(static_cast<int>(kind)); }

// Left to right as laid out. The closing stretch has no widget, so the cast gives null for it and
// it is skipped. The result is a copy, which lets refreshChips() delete the chips while it walks
// through them.
std::vector<QPushButton*> AudioLibraryPanel::chips() const {
    std::vector<QPushButton*> out;
    for (int i = 0; i < chipLayout_->count(); ++i)
        if (auto* b = qobject_cast<QPushButton*>(chipLayout_->itemAt(i)->widget())) out.push_back(b);
    return out;
}

QWidget* AudioLibraryPanel::staleBanner() const { return list_->banner(); }

// The button is checked even when the kind stays the same, and in that case the active chips are
// kept. On a real switch kind_ changes first, because loadIfIdle(), refreshTexts() and refresh()
// all go by it. The chips are cleared since the other library has its own tags, while the search
// text carries over. The closing refresh() settles the view even if load() has already caused one
// with the old chips.
void AudioLibraryPanel::setKind(Kind kind) {
    kindButton(kind)->setChecked(true);
    if (kind == kind_) return;
    kind_ = kind;
    loadIfIdle();
    activeTags_.clear();
    refreshTexts();
    refresh();
}

// Called from code or from the field, with one refresh either way. For setQuery("rain") on an
// empty field, setText() fires textChanged, and that nested call stores "rain" and refreshes; back
// in the outer call the query already matches and it returns. When the user types, the field
// already holds the text, so setText() is skipped and the cursor is not moved.
void AudioLibraryPanel::setQuery(const std::string& query) {
    if (search_->text().toStdString() != query) search_->setText(QString::fromStdString(query));
    if (query == query_) return;
    query_ = query;
    clearSearch_->setVisible(!query_.empty());
    refresh();
}

// erase() returns 0 when the name was not active, and then it is inserted. The English name is the
// key in either language, so a choice survives a change of language.
void AudioLibraryPanel::toggleTag(const std::string& english) {
    if (!activeTags_.erase(english)) activeTags_.insert(english);
    refresh();
}

void AudioLibraryPanel::loadIfIdle() {
    // A store that failed waits for "Try again".
    if (store().state().which == AudioLibraryStore::State::Case::idle) store().load();
}

// The first load waits until the panel is shown; building it starts none.
void AudioLibraryPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    loadIfIdle();
}

// The audition is stopped for this project's preview audio, the same host that makeRow() hands to
// toggle().
void AudioLibraryPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // No preview outlives the panel.
    audition_->stop(&project_.previewAudio());
}

void AudioLibraryPanel::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new interface language reaches the panel as its window's locale: the texts, the offline
    // note and the chips' names follow it, while the library, search and chips chosen stay.
    if (event->type() != QEvent::LanguageChange && event->type() != QEvent::LocaleChange) return;
    // Qt can send change events while the constructor is still running, before the widgets used
    // below exist.
    if (!downloads_) return;  // still being built
    refreshTexts();
    // refresh() makes a banner just when there is none, so the old one has to go for the note to
    // come back in the new language.
    if (list_->banner()) list_->setBanner(nullptr);
    refresh();
}

// The placeholder and the empty-list text depend on kind_, so this has to run after a switch of
// library as well as after a change of language.
void AudioLibraryPanel::refreshTexts() {
    kindButton(Kind::music)->setText(text("Music"));
    kindButton(Kind::sfx)->setText(text("Sound Effects"));
    search_->setPlaceholderText(kind_ == Kind::sfx ? text("Search sound effects") : text("Search music"));
    tryAgain_->setText(text("Try again"));
    empty_->setText(kind_ == Kind::sfx ? text("No sound effects match.") : text("No music matches."));
    creditsText_->setText(text("Credits"));
}

void AudioLibraryPanel::refresh() {
    PerfCounters::countBody("AudioLibraryPanel");
    const AudioLibraryStore& s = store();
    const std::vector<AudioLibraryItem> list = selectedList(s);
    // The chips come from the whole list, not from the filtered rows, so a search that hides the
    // last item with a tag does not take its chip away.
    refreshChips(list);
    switch (s.state().which) {
    case AudioLibraryStore::State::Case::idle:
    case AudioLibraryStore::State::Case::loading:
        content_->setCurrentWidget(spinnerPage_);
        break;
    case AudioLibraryStore::State::Case::failed:
        failedMessage_->setText(QString::fromStdString(s.state().message));
        content_->setCurrentWidget(failedPage_);
        break;
    case AudioLibraryStore::State::Case::loaded: {
        // Search and chips narrow a loaded list together. When nothing is left the empty page
        // takes over, and the offline banner is neither made nor removed until there are rows
        // again.
        std::vector<AudioLibraryItem> rows = filteredItems(list, query_, activeTags_);
        if (rows.empty()) {
            list_->setItems({});
            content_->setCurrentWidget(emptyPage_);
            break;
        }
        // The banner is made once when the list turns stale, left alone by later refreshes, and
        // removed when the store is up to date again.
        if (s.isStale() && !list_->banner()) {
            auto* banner = new QWidget;
            banner->setObjectName("AudioLibraryStaleBanner");
            auto* l = new QHBoxLayout(banner);
            l->setContentsMargins(10, 6, 10, 6);
            l->setSpacing(4);
            l->addStretch(1);
            QLabel* wifi = symbolLabel("wifi.slash", 10, banner);
            AudioLibraryLook::fade(wifi, 0.6);
            l->addWidget(wifi);
            auto* note = new QLabel(text("Offline \u2014 showing the last known list."), banner);
            note->setFont(AudioLibraryLook::font(AudioLibraryLook::smallestCaptionPixels));
            AudioLibraryLook::fade(note, 0.6);
            l->addWidget(note);
            l->addStretch(1);
            list_->setBanner(banner);
        } else if (!s.isStale() && list_->banner()) {
            list_->setBanner(nullptr);
        }
        const bool chinese = isChinese();
        // makeRow() reads rowsChinese_, so the flag is set before the rows are remade. Existing
        // rows keep the language they were made in, which is why a change needs remakeRows() and
        // not just new items.
        if (chinese != rowsChinese_) {
            rowsChinese_ = chinese;
            list_->remakeRows();
        }
        // rows is moved from here and must not be read afterwards.
        list_->setItems(std::move(rows));
        content_->setCurrentWidget(list_);
        break;
    }
    }
    // Gets the unfiltered list, so the bar stays in place when a search matches nothing.
    refreshBottomBar(list);
}

// Chips are rebuilt just when the tags or the language changed; otherwise they are only restyled.
// This matters for a click: it runs toggleTag() and refresh() while the chip is still sending its
// signal, and deleting the chip then would pull it away under its own call.
void AudioLibraryPanel::refreshChips(const std::vector<AudioLibraryItem>& list) {
    const std::vector<AudioLibraryTag> tags = availableTags(list);
    const bool chinese = isChinese();
    if (tags != shownTags_ || chinese != chipsChinese_) {
        // Deleting a widget also takes it out of its layout, so the stretch alone remains and the
        // new chips start at index 0.
        for (QPushButton* chip : chips()) delete chip;
        shownTags_ = tags;
        chipsChinese_ = chinese;
        int at = 0;
        for (const AudioLibraryTag& tag : shownTags_) {
            auto* chip = new QPushButton(QString::fromStdString(chinese ? tag.zh : tag.en), chipRow_);
            chip->setFont(AudioLibraryLook::font(AudioLibraryLook::smallestCaptionPixels));
            chip->setFlat(true);
            chip->setAutoDefault(false);
            chip->setFocusPolicy(Qt::NoFocus);
            chip->setCursor(Qt::PointingHandCursor);
            // The label may be Chinese, so the English name is kept on the chip for the lookup in
            // activeTags_ below.
            chip->setProperty("tagEnglish", QString::fromStdString(tag.en));
            // The handler keeps its own copy of the name, because tag refers into shownTags_,
            // which the next rebuild replaces.
            connect(chip, &QPushButton::clicked, this, [this, en = tag.en] { toggleTag(en); });
            // The index counts up in front of the stretch: three chips take places 0, 1 and 2 and
            // push the stretch to 3.
            chipLayout_->insertWidget(at++, chip);
        }
    }
    for (QPushButton* chip : chips()) {
        const bool active = activeTags_.count(chip->property("tagEnglish").toString().toStdString()) > 0;
        chip->setStyleSheet(chipStyle(active));
        chip->setProperty("active", active);
    }
    chipStrip_->setVisible(!shownTags_.empty());
    // The strip is held to the height of one row of chips, so it neither takes space from the list
    // nor cuts the chips off.
    if (!shownTags_.empty()) chipStrip_->setFixedHeight(chipRow_->sizeHint().height());
}

// The credits button goes by the selected library, while the downloads button goes by the whole
// cache and so can show in either one. With an empty list the bar is hidden and both go with it.
void AudioLibraryPanel::refreshBottomBar(const std::vector<AudioLibraryItem>& list) {
    bottomBar_->setVisible(!list.empty());
    credits_->setVisible(showsCreditsButton(list));
    downloads_->setVisible(!cache_->cachedIDs().empty());
    // The size the cache measured in the background after its last change.
    downloadsSize_->setText(QString::fromStdString(sizeText(cache_->folderBytes())));
    refreshBadge();
}

// Counts the keys of the whole timeline, so the number does not change with the library on view.
void AudioLibraryPanel::refreshBadge() {
    const std::set<std::string> used = usedIDs(project_.state());
    badge_->setVisible(!used.empty());
    badge_->setText(QString::number(used.size()));
}

AudioLibraryRow* AudioLibraryPanel::makeRow(const AudioLibraryItem& item, QWidget* parent) {
    // The play callback holds the audition and host pointers and a copy of the item, so it does
    // not depend on the list's storage. The add callback needs the panel, which owns the list the
    // rows are in.
    PreviewAudio* host = &project_.previewAudio();
    AudioLibraryAudition* audition = audition_;
    return new AudioLibraryRow(
        item, rowsChinese_, [audition, host, item] { audition->toggle(item, host); }, [this, item] { add(item); },
        cache_, audition_, parent);
}

void AudioLibraryPanel::add(const AudioLibraryItem& item) {
    // Tracked like a dropped file: closing the project or opening another document drops it.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    project_.trackImportTask(cancel);
    // The generation is noted now and compared when the download ends; a different number then
    // means that another document was opened in the same project object.
    const std::uint64_t generation = project_.documentGeneration();
    // The download may end after the panel is gone, so the callback captures weak pointers and
    // copies and never the panel. A file asked for before the panel closed is still added if the
    // project is open.
    QPointer<VideoEditProject> project(&project_);
    QPointer<PlayerClock> clock(&clock_);
    const fs::path folder = cache_->folder();
    cache_->fetch(AudioLibraryCacheItem::of(item), [project, clock, cancel, generation, folder, item](const AudioLibraryCache::FetchResult& r) {
        // The project pointer is tested first, as the last test goes through it. An unwanted
        // result ends silently, and a failed download then gives no notice either.
        const bool wanted = project && !cancel->load() && project->documentGeneration() == generation;
        cancel->store(true);  // done: the project lets go of it
        if (!wanted) return;
        if (const auto* error = std::get_if<AudioLibraryCacheError>(&r)) {
            project->setNotice(error->description());
            return;
        }
        const fs::path file = std::get<fs::path>(r);
        // A path outside the folder noted at the start is refused with a notice before the
        // timeline can refer to it.
        if (!AudioLibraryCache::liesInFolder(file, folder)) {
            project->setNotice(localized("The downloaded file is not in the audio library's folder."));
            return;
        }
        // The playhead of now, after the download: where the user is when the file is ready.
        const double start = clock ? clock->time() : project->playheadTime();
        // The clip goes in through one mutate() call, which keeps it a single undo step. A sound
        // effect gets −8 dB here and music 0.
        project->mutate([&](TimelineState& s) {
            AudioLibraryDrag::addClip(s, file, item.key(), item.duration, start, addedGainDB(item), std::nullopt, std::nullopt);
        });
    });
}

QMessageBox* AudioLibraryPanel::clearConfirmation() const { return confirm_; }

void AudioLibraryPanel::confirmRemoveDownloads() {
    // A second click while the question is open does nothing. confirm_ becomes null by itself when
    // the box is deleted, and the question can then be asked again.
    if (confirm_) return;
    confirm_ = new QMessageBox(QMessageBox::NoIcon, text("Remove downloaded audio?"),
                               text("Remove downloaded audio?"), QMessageBox::NoButton, window());
    confirm_->setObjectName("AudioLibraryRemoveConfirmation");
    confirm_->setWindowTitle(QGuiApplication::applicationDisplayName());
    // The question is the dialog's visible title.
    if (auto* title = confirm_->findChild<QLabel*>("qt_msgbox_label")) {
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
    }
    confirm_->setInformativeText(text("Projects that use these tracks will download them again when you open them."));
    QPushButton* remove = confirm_->addButton(text("Remove"), QMessageBox::DestructiveRole);
    remove->setObjectName("remove");
    keepToneInk(remove, QColor(0xc0, 0x39, 0x2b), QPalette::ButtonText);
    QPushButton* cancel = confirm_->addButton(text("Cancel"), QMessageBox::RejectRole);
    cancel->setObjectName("cancel");
    // Enter picks Cancel, so a hasty key press does not delete the downloads.
    confirm_->setDefaultButton(cancel);
    confirm_->setWindowModality(Qt::WindowModal);
    confirm_->setAttribute(Qt::WA_DeleteOnClose);
    // open() returns at once, so the answer arrives here. The clicked button is compared by
    // pointer, and anything other than Remove just closes the box.
    connect(confirm_, &QMessageBox::buttonClicked, this, [this, remove](QAbstractButton* clicked) {
        if (clicked == remove) removeDownloads();
    });
    confirm_->open();
}

void AudioLibraryPanel::showCredits() {
    if (creditsSheet_) return;
    // Credits cover both libraries, whichever is on view; one that is not loaded adds no items.
    std::vector<AudioLibraryItem> items = selectedList(*music_);
    for (AudioLibraryItem& item : selectedList(*effects_)) items.push_back(std::move(item));
    // The items and used ids are those of the moment of opening. window() is the panel itself when
    // the panel has no parent window, which is the case the destructor provides for.
    creditsSheet_ = new AudioLibraryCreditsView(std::move(items), usedIDs(project_.state()), window());
    creditsSheet_->setWindowModality(Qt::WindowModal);
    creditsSheet_->setAttribute(Qt::WA_DeleteOnClose);
    // creditsSheet_ is a plain pointer, so it has to be cleared by hand when the sheet deletes
    // itself on closing. Otherwise showCredits() would refuse to open another and the destructor
    // would delete it twice.
    connect(creditsSheet_, &QObject::destroyed, this, [this] { creditsSheet_ = nullptr; });
    creditsSheet_->open();
}

// Asks nothing; the question belongs to confirmRemoveDownloads(). The check below depends on
// cachedIDs() being up to date as soon as clearAll() returns.
void AudioLibraryPanel::removeDownloads() {
    cache_->clearAll();
    // What could not be deleted is still listed after the rescan.
    if (!cache_->cachedIDs().empty()) project_.setNotice(localized("Some downloaded audio could not be removed."));
}

}  // namespace tavlen
