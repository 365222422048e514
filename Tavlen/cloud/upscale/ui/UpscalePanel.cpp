/*
 * Lets the user pick a range, a target size and a model for upscaling a clip, shows what each
 * model costs, and starts the job. The choices live in setup_; rows() derives the model rows from
 * them and from the catalogue in the offers object, and quotes are looked up by each row's
 * request. A change of range or target stores the value, asks for quotes, then calls refresh(),
 * which redraws the whole sheet. Arriving quotes and spend changes lead to refresh() too.
 * startUpscale() checks the conditions again before it adds a job to the list and closes the
 * sheet.
 */
#include "Tavlen/cloud/upscale/ui/UpscalePanel.h"
#include "Tavlen/editor/inspector/InspectorWidgets.h"

#include "Tavlen/cloud/budget/PellamSpendStore.h"
#include "Tavlen/cloud/tasks/CloudTaskOwner.h"
#include "Tavlen/cloud/upscale/UpscaleDefaultTarget.h"
#include "Tavlen/cloud/upscale/UpscaleJob.h"
#include "Tavlen/cloud/upscale/UpscaleJobList.h"
#include "Tavlen/cloud/upscale/UpscaledFileStem.h"
#include "Tavlen/cloud/upscale/ui/UpscalePanelRows.h"
#include "Tavlen/editor/controller/VideoEditProject.h"
#include "Tavlen/editor/inspector/InspectorSelection.h"
#include "Tavlen/editor/workspace/AppTheme.h"
#include "Tavlen/media/formatting/MediaFormatters.h"
#include "core/coding/CreditText.h"
#include "model/project/Localized.h"

#include <QButtonGroup>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSpacerItem>
#include <QStyle>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tavlen {

namespace {

QString panelQ(const std::string& text) { return QString::fromStdString(text); }

// Fills each "%@" of an already looked-up text with the next value.
QString panelFilled(const std::string& looked, std::initializer_list<QString> values) {
    QString text = panelQ(looked);
    for (const QString& v : values) {
        // The search restarts at the front, so each value takes the first placeholder left: "%@
        // used, plus %@ of handles on each side" with 4.0 s and 1.0 s fills from left to right.
        // Surplus values are dropped and surplus placeholders stay in the text.
        const int at = text.indexOf(QStringLiteral("%@"));
        if (at < 0) break;
        text.replace(at, 2, v);
    }
    return text;
}

QString panelSeconds(double value) { return panelQ(oneDecimal(value)) + QStringLiteral(" s"); }

QLabel* panelHeading(const std::string& looked, QWidget* parent) {
    QLabel* label = upscaleCaption(panelQ(looked), parent);
    QFont f = label->font();
    f.setWeight(QFont::DemiBold);
    label->setFont(f);
    return label;
}

QVBoxLayout* panelSection(QVBoxLayout* column, int spacing) {
    auto* box = new QVBoxLayout;
    box->setSpacing(spacing);
    column->addLayout(box);
    return box;
}

// The tier descriptions the panel knows; other tiers have none.
std::string panelTierDescription(const std::string& id) {
    // Tiers are matched by exact id. An unknown one gives an empty string, so its row has no
    // detail line text unless it is refused or its quote failed.
    if (id == "topaz-starlight") return localized("Re-draws detail: fur, leaves, water. No 1440p.");
    if (id == "bytedance-upscaler-pro") return localized("Large-model restoration. Slow: about a minute per second of video.");
    return {};
}

QString panelWholePixels(const MediaSizeValue& size) {
    // Rounded to whole numbers before printing, so 1919.6 by 1080 reads 1920×1080 with no decimals
    // or exponent.
    return QString::number(static_cast<long long>(std::llround(size.width))) + QStringLiteral("×") +
           QString::number(static_cast<long long>(std::llround(size.height)));
}

QString panelAboutMinutes(double typicalSeconds) {
    // Rounds to the nearest minute with a floor of one: 100 seconds gives 2, while 20 seconds
    // would round to 0 and is shown as 1.
    const long long minutes = std::max(1LL, std::llround(typicalSeconds / 60));
    return panelQ(localized("about %d min")).replace(QStringLiteral("%d"), QString::number(minutes));
}

}  // namespace

// Prepares a sheet's starting choices. Both defaults are read from the model before it is moved
// into the setup; moving it first would leave them to be worked out from an emptied object.
UpscalePanel::Setup UpscalePanel::Setup::opening(UpscalePanelModel model, std::string projectShortID) {
    Setup setup;
    setup.choice = model.defaultRangeChoice();
    setup.target = defaultUpscaleTarget(model);
    setup.model = std::move(model);
    setup.projectShortID = std::move(projectShortID);
    return setup;
}

UpscalePanel::UpscalePanel(VideoEditProject& project, UpscaleJobList& jobs, PellamSpendStore& spend, Setup setup,
                           QWidget* parent)
    : QDialog(parent), project_(project), jobs_(jobs), spend_(spend), setup_(std::move(setup)) {
    // Has to come before the signal connections and catalogArrived() below, which dereference the
    // offers without a check.
    if (!setup_.offers) setup_.offers = std::make_unique<UpscaleOffers>(PellamAPI::standard());
    setObjectName("upscalePanel");
    setWindowTitle(panelQ(localized("Upscale Clip")));
    setWindowModality(Qt::WindowModal);
    // The window's palette, font and locale (its theme and language) reach the sheet.
    setAttribute(Qt::WA_WindowPropagation);
    // A sheet with no parent has no window to inherit a palette from, so it takes the application
    // theme's directly. The segment colours further down are read from this palette, so it must be
    // set before them.
    if (!parent) setPalette(AppThemes::palette(AppThemeStore::shared().theme(), palette()));
    setFixedWidth(sheetWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    // The sheet's height follows what it shows; its width stays the sheet's.
    column->setSizeConstraint(QLayout::SetFixedSize);
    // SetFixedSize sizes the dialog by its layout's hint, so the width has to come from the
    // content: this spacer is the sheet's width less the two margins of 20, which holds the hint
    // at sheetWidth even when the texts are short.
    column->addSpacerItem(new QSpacerItem(sheetWidth - 40, 0, QSizePolicy::Fixed, QSizePolicy::Fixed));

    // Header.
    auto* head = panelSection(column, 2);
    auto* title = new QLabel(panelQ(localized("Upscale Clip")), this);
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    head->addWidget(title);
    const MediaInfo& info = setup_.model.originalInfo;
    // Converting NaN or infinity to an integer is undefined, so such a rate is shown as 0. A rate
    // of 29.97 is shown as 30.
    const double fps = std::isfinite(info.frameRate) ? std::round(info.frameRate) : 0;
    header_ = upscaleCaption(upscaleShownText(setup_.model.clipName) + QStringLiteral(" · ") +
                                 panelQ(InspectorSelection::formatDimensions(info.displaySize)) + QStringLiteral(" · ") +
                                 QString::number(static_cast<long long>(fps)) + QStringLiteral(" fps · ") +
                                 panelQ(formatDuration(info.duration)),
                             this);
    head->addWidget(header_);

    // What to upscale.
    auto* what = panelSection(column, 6);
    what->addWidget(panelHeading(localized("What to upscale"), this));
    // Built just when another use of the file is longer than this clip's. It is written once:
    // refresh() does not touch it, so it relies on the model's uses staying as they were at
    // opening.
    if (const auto longer = UpscaleUse::longer(setup_.model.clipID, setup_.model.uses)) {
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        auto* symbol = new QLabel(this);
        symbol->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(14, 14));
        line->addWidget(symbol, 0, Qt::AlignTop);
        alsoUsed_ = upscaleCaption(panelFilled(localized("This file is also used by another clip in this project (%@). "
                                                         "Upscaling the longest range covers both places."),
                                               {panelSeconds(longer->duration)}),
                                   this, false);
        alsoUsed_->setWordWrap(true);
        line->addWidget(alsoUsed_, 1);
        what->addLayout(line);
    }
    buildRangeOptions(what);
    limit_ = upscaleCaption({}, this);
    what->addWidget(limit_);

    // Target resolution.
    auto* targetSection = panelSection(column, 6);
    targetSection->addWidget(panelHeading(localized("Target resolution"), this));
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    targets_ = new QButtonGroup(this);
    targets_->setExclusive(true);
    const QColor accent = palette().color(QPalette::Highlight);
    QColor edge = palette().color(QPalette::WindowText);
    edge.setAlphaF(0.25);
    const QString edgeText = QStringLiteral("rgba(%1,%2,%3,%4)").arg(edge.red()).arg(edge.green()).arg(edge.blue()).arg(edge.alphaF());
    for (UpscaleTarget t : allUpscaleTargets) {
        // Shown as they are.
        auto* b = new QPushButton(panelQ(label(t)), this);
        // One segmented control: the chosen segment filled with the accent.
        const bool first = t == allUpscaleTargets.front();
        const bool last = t == allUpscaleTargets.back();
        // The first arg() call fills %1 and %2 together, and the later ones fill the lowest
        // numbers left, so their order matters. Segments after the first drop their left border so
        // that neighbours share one line, and only the outer ends get the 5 pixel corners.
        b->setStyleSheet(QStringLiteral("QPushButton { border: 1px solid %1; %2 padding: 3px 14px; background: transparent; "
                                        "border-top-left-radius: %3px; border-bottom-left-radius: %3px; "
                                        "border-top-right-radius: %4px; border-bottom-right-radius: %4px; }"
                                        "QPushButton:checked { background: %5; color: %6; border-color: %5; }")
                             .arg(edgeText, first ? QString() : QStringLiteral("border-left: none;"))
                             .arg(first ? 5 : 0)
                             .arg(last ? 5 : 0)
                             .arg(accent.name(), palette().color(QPalette::HighlightedText).name()));
        b->setCheckable(true);
        b->setAutoDefault(false);
        b->setMinimumWidth(72);
        b->setChecked(t == setup_.target);
        // The target's raw value is the button's id, which is how a click, refresh() and
        // targetButton() get from one to the other.
        targets_->addButton(b, rawValue(t));
        segments->addWidget(b);
    }
    segments->addStretch(1);
    targetSection->addLayout(segments);
    // idClicked comes from user clicks and not from setChecked(), so refresh() can check a button
    // without ending up here again.
    connect(targets_, &QButtonGroup::idClicked, this, [this](int raw) {
        if (const auto t = upscaleTargetFromRaw(raw)) setTarget(*t);
    });
    canvasRemark_ = upscaleCaption({}, this);
    targetSection->addWidget(canvasRemark_);

    // Models.
    auto* models = panelSection(column, 6);
    auto* modelHead = new QHBoxLayout;
    modelHead->addWidget(panelHeading(localized("Model"), this));
    modelHead->addStretch(1);
    lengthLine_ = upscaleCaption({}, this);
    modelHead->addWidget(lengthLine_);
    models->addLayout(modelHead);
    // The spinner row, the failure line and the box of models share this place; refresh() shows
    // each one by the catalogue's state.
    loadingRow_ = new QWidget(this);
    auto* loadingLayout = new QHBoxLayout(loadingRow_);
    loadingLayout->setContentsMargins(0, 0, 0, 0);
    loadingLayout->setSpacing(6);
    loadingLayout->addWidget(new UpscaleSpinner(12, loadingRow_));
    loading_ = upscaleCaption(panelQ(localized("Asking Pellam for its upscale models…")), loadingRow_);
    loadingLayout->addWidget(loading_);
    loadingLayout->addStretch(1);
    models->addWidget(loadingRow_);
    failure_ = upscaleCaption({}, this, false);
    failure_->setWordWrap(true);
    setUpscaleInk(failure_, UpscaleInk::red);
    models->addWidget(failure_);
    rowsBox_ = new QWidget(this);
    rowsLayout_ = new QVBoxLayout(rowsBox_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(4);
    models->addWidget(rowsBox_);

    // Footer.
    column->addWidget(InspectorWidgets::divider(this));
    auto* footer = new QHBoxLayout;
    footer->setSpacing(12);
    auto* footerTexts = new QVBoxLayout;
    footerTexts->setSpacing(3);
    file_ = upscaleCaption({}, this);
    // refresh() shortens the file line to this label's width. A fixed width makes that result
    // independent of the text shown before and of the current layout.
    file_->setFixedWidth(420);
    spent_ = upscaleCaption({}, this);
    footerTexts->addWidget(file_);
    footerTexts->addWidget(spent_);
    footer->addLayout(footerTexts);
    footer->addStretch(1);
    cancel_ = new QPushButton(panelQ(localized("Cancel")), this);
    cancel_->setAutoDefault(false);
    upscale_ = new QPushButton(panelQ(localized("Upscale")), this);
    upscale_->setObjectName("upscaleStart");
    // Return starts the upscale. Cancel and the target buttons have autoDefault off, so focusing
    // one of them does not take the default away from this button.
    upscale_->setDefault(true);
    footer->addWidget(cancel_);
    footer->addWidget(upscale_);
    column->addLayout(footer);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    connect(upscale_, &QPushButton::clicked, this, [this] { startUpscale(); });

    connect(setup_.offers.get(), &UpscaleOffers::catalogChanged, this, &UpscalePanel::catalogArrived);
    connect(setup_.offers.get(), &UpscaleOffers::quotesChanged, this, &UpscalePanel::refresh);
    // Credits can be spent, or the limit changed, while the sheet is open; either can turn the
    // start button on or off.
    connect(&spend_, &PellamSpendStore::ledgerChanged, this, &UpscalePanel::refresh);
    connect(&spend_, &PellamSpendStore::dailyLimitChanged, this, &UpscalePanel::refresh);
    // Offers handed in may know their models already.
    catalogArrived();
}

// Runs at construction and on each catalogue change, but builds the rows just once, when the
// catalogue is ready and no rows exist. A tier given in the setup is kept; otherwise the preferred
// one for the target is taken. The tier is settled before the refresh at the end, which marks it
// in the list.
void UpscalePanel::catalogArrived() {
    const UpscaleOffers::Catalog& catalog = setup_.offers->catalog();
    if (catalog.kind == UpscaleOffers::Catalog::Kind::ready && modelRows_.empty()) {
        if (!setup_.tierID)
            if (const auto preferred = UpscaleTier::preferred(catalog.tiers, setup_.target)) setup_.tierID = preferred->id;
        buildModelRows();
        requestQuotes();
    }
    refresh();
}

UpscalePanel::~UpscalePanel() = default;

void UpscalePanel::buildRangeOptions(QVBoxLayout* section) {
    // optionChoices_ and options_ run in parallel: refresh() reads the choice for option i at the
    // same index, so an entry must be added to both. With one use there are two options; from two
    // uses on, the longest use comes between them.
    optionChoices_ = {UpscaleRangeChoice::thisClip};
    if (setup_.model.uses.size() >= 2) optionChoices_.push_back(UpscaleRangeChoice::longestUse);
    optionChoices_.push_back(UpscaleRangeChoice::wholeFile);
    for (UpscaleRangeChoice choice : optionChoices_) {
        std::string title;
        switch (choice) {
            case UpscaleRangeChoice::thisClip: title = localized("This clip only"); break;
            case UpscaleRangeChoice::longestUse: title = localized("Longest use in this project (recommended)"); break;
            case UpscaleRangeChoice::wholeFile: title = localized("Whole file"); break;
        }
        auto* option = new UpscaleRangeOption(panelQ(title), this);
        // The choice is captured by value, since the loop variable is gone by the time of a click.
        connect(option, &QAbstractButton::clicked, this, [this, choice] { setChoice(choice); });
        options_.push_back(option);
        section->addWidget(option);
    }
}

void UpscalePanel::buildModelRows() {
    if (!modelRows_.empty()) return;  // the models are read once per sheet
    // Widgets are made in catalogue order, and refresh() pairs widget i with row i of rows(), so
    // the two orders have to agree.
    for (const UpscaleTier& tier : setup_.offers->catalog().tiers) {
        // The title is the service's, shown as it is.
        auto* row = new UpscaleModelRow(upscaleShownText(tier.title), rowsBox_);
        // A copy of the id goes into the click handler, so it does not depend on the catalogue's
        // tier object staying where it is.
        const std::string id = tier.id;
        connect(row, &QAbstractButton::clicked, this, [this, id] { chooseTier(id); });
        modelRows_.push_back(row);
        rowsLayout_->addWidget(row);
    }
}

// Loading waits until the sheet is shown, so merely constructing one does not make it ask for the
// catalogue.
void UpscalePanel::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    load();
}

void UpscalePanel::load() {
    // A dialog can get several show events, and offers passed in may have been started elsewhere;
    // both cases must not load twice.
    if (setup_.offers->started()) return;
    setup_.offers->load();
}

// A clock in the setup replaces the system clock; it decides what time the spend store is asked
// about.
UpscalePanel::Clock::time_point UpscalePanel::now() const { return setup_.now ? setup_.now() : Clock::now(); }

// Picking the current choice again redraws the options but asks for no quotes. A new choice must
// be stored before requestQuotes(), because the requests are derived from setup_.
void UpscalePanel::setChoice(UpscaleRangeChoice choice) {
    if (choice == setup_.choice) return refresh();
    setup_.choice = choice;
    requestQuotes();
    refresh();
}

// Follows the same order as setChoice(). The chosen tier is kept even if it refuses the new
// target; starting then stays disabled until another tier or target is picked.
void UpscalePanel::setTarget(UpscaleTarget target) {
    if (target == setup_.target) return refresh();
    setup_.target = target;
    requestQuotes();
    refresh();
}

void UpscalePanel::chooseTier(const std::string& tierID) {
    // Looked up in fresh rows, because whether a tier is refused depends on the current range and
    // target. A refused tier, an unknown id or a catalogue that is not ready leaves the selection
    // unchanged.
    for (const UpscaleTierRow& row : rows())
        if (row.tier.id == tierID) {
            if (row.refusal) return;
            setup_.tierID = tierID;
            refresh();
            return;
        }
}

// Derived anew on each call, so there is no cached list to invalidate when a choice changes. It is
// empty until the catalogue is ready, which callers treat as having no selection.
std::vector<UpscaleTierRow> UpscalePanel::rows() const {
    const UpscaleOffers::Catalog& catalog = setup_.offers->catalog();
    if (catalog.kind != UpscaleOffers::Catalog::Kind::ready) return {};
    return UpscaleTierRow::rows(catalog.tiers, setup_.choice, setup_.target, setup_.model);
}

// Returns the row of the chosen tier, or the first row if no tier is chosen or its id is not
// found. refresh() applies the same rule to its own rows; the two must agree, or the price on the
// button would belong to another model than the one started.
std::optional<UpscaleTierRow> UpscalePanel::selectedRow() const {
    std::vector<UpscaleTierRow> all = rows();
    if (all.empty()) return std::nullopt;
    for (UpscaleTierRow& row : all)
        if (setup_.tierID && row.tier.id == *setup_.tierID) return std::move(row);
    return std::move(all.front());
}

// Finds the quote under the key of this row's own request, so after a change of range or target a
// price stored under a different key is not mistaken for the new one. Pending and failed quotes
// both give nothing.
std::optional<PellamQuote> UpscalePanel::readyQuote(const UpscaleTierRow& row) const {
    const auto& quotes = setup_.offers->quotes();
    const auto found = quotes.find(UpscaleOffers::quoteKey(row.jobRequest));
    if (found == quotes.end() || found->second.kind != UpscaleOffers::Quote::Kind::ready) return std::nullopt;
    return found->second.quote;
}

double UpscalePanel::length() const {
    // The tier matters because its limit can shorten the range. Without a selected row the range
    // is taken with no tier.
    const auto row = selectedRow();
    return setup_.model.range(setup_.choice, row ? std::optional(row->tier) : std::nullopt).duration();
}

double UpscalePanel::spentToday() const { return spend_.spent(now()); }

double UpscalePanel::price() const {
    const auto row = selectedRow();
    const auto quote = row ? readyQuote(*row) : std::nullopt;
    // An unknown price counts as 0, so a caller that must know the price has to test readyQuote()
    // as well, as canUpscale() does.
    return quote ? quote->credits : 0;
}

bool UpscalePanel::overBudget() const {
    // The comparison is strict: with a limit of 100 and 80 spent, a price of 20 lands on the limit
    // and is not over it, given a tolerance of zero or more. With no quote yet, this tells whether
    // today's spending alone is past the limit.
    return spend_.dailyLimit() + PellamSpendStore::tolerance < spentToday() + price();
}

// Starting needs a row, no refusal, a ready quote and room in the budget. refresh() and
// startUpscale() test the same four conditions on their own values, so a change here belongs in
// those two as well.
bool UpscalePanel::canUpscale() const {
    const auto row = selectedRow();
    return row && !row->refusal && readyQuote(*row) && !overBudget();
}

void UpscalePanel::requestQuotes() {
    // Asks for each row that is not refused, not just the selected one, so the models can be
    // compared by price. The loop walks its own copy of the rows, which a refresh triggered
    // meanwhile cannot alter.
    for (const UpscaleTierRow& row : rows())
        if (!row.refusal) setup_.offers->quote(row.jobRequest);
}

QPushButton* UpscalePanel::targetButton(UpscaleTarget target) const {
    // Gives null if no button has the target's id.
    return qobject_cast<QPushButton*>(targets_->button(rawValue(target)));
}

// The one place that brings the widgets in line with setup_, the offers and the spend store. It
// asks for no quotes and changes no choice, so it can be connected to any of their signals.
void UpscalePanel::refresh() {
    const UpscalePanelModel& model = setup_.model;
    const std::vector<UpscaleTierRow> all = rows();
    std::optional<UpscaleTierRow> selected;
    for (const UpscaleTierRow& row : all)
        if (setup_.tierID && row.tier.id == *setup_.tierID) selected = row;
    // Same fallback as in selectedRow(), applied to the rows already computed here.
    if (!selected && !all.empty()) selected = all.front();
    const std::optional<UpscaleTier> selectedTier = selected ? std::optional(selected->tier) : std::nullopt;

    // What to upscale.
    const std::optional<UpscaleUse> own = model.ownUse();
    const std::optional<UpscaleUse> longest = UpscaleUse::longest(model.uses);
    for (std::size_t i = 0; i < options_.size(); ++i) {
        const UpscaleRangeChoice choice = optionChoices_[i];
        QString detail;
        switch (choice) {
            case UpscaleRangeChoice::thisClip:
                // The handles this tier's stretch really has: none at the file's ends, less
                // where the tier's limit shortens them.
                if (own) {
                    const UpscaleRange range = model.range(UpscaleRangeChoice::thisClip, selectedTier);
                    // With a use from 10 to 14 seconds and a range from 9 to 15, both handles are
                    // 1 second. The floor of 0 covers a range that begins after the use or ends
                    // before it, which would otherwise give a negative handle.
                    const double before = std::max(0.0, own->start - range.start);
                    const double after = std::max(0.0, range.end - (own->start + own->duration));
                    const QString used = panelSeconds(own->duration);
                    const QString ahead = panelSeconds(before), behind = panelSeconds(after);
                    const QString none = panelSeconds(0);
                    // The printed texts are compared, not the numbers, so the sentence agrees with
                    // what is read: handles of 1.001 and 1.002 seconds count as equal on each
                    // side.
                    if (ahead == none && behind == none)
                        detail = panelFilled(localized("%@ used, with no handles"), {used});
                    else if (ahead == behind)
                        detail = panelFilled(localized("%@ used, plus %@ of handles on each side"), {used, ahead});
                    else
                        detail = panelFilled(localized("%@ used, plus %@ of handles before and %@ after"),
                                             {used, ahead, behind});
                }
                break;
            case UpscaleRangeChoice::longestUse:
                if (longest)
                    detail = panelFilled(localized("%@ used by another clip, plus handles; covers this clip too"),
                                    {panelSeconds(longest->duration)});
                break;
            case UpscaleRangeChoice::wholeFile: detail = panelQ(localized("Every use now and any future trim")); break;
        }
        // Each option shows its own length under the selected tier, chosen or not, so these
        // figures can change when another model is picked.
        options_[i]->show(choice == setup_.choice, detail, panelSeconds(model.range(choice, selectedTier).duration()));
    }
    // An infinite limit is treated like none: there is nothing to tell the user, and it could not
    // be converted to an integer below. A finite one is rounded down, so 30.9 reads as 30 and does
    // not promise more than is allowed.
    const bool limited = selectedTier && selectedTier->maxSourceSeconds && std::isfinite(*selectedTier->maxSourceSeconds);
    limit_->setVisible(limited);
    if (limited)
        limit_->setText(panelFilled(localized("Pellam upscales at most %@ s at a time, handles included."),
                               {QString::number(static_cast<long long>(std::floor(*selectedTier->maxSourceSeconds)))}));

    // Target.
    if (QAbstractButton* b = targets_->button(rawValue(setup_.target))) b->setChecked(true);
    // The target's raw value is compared directly with the canvas's short side: a canvas of 1080
    // gets the warning for a target with raw value 1440.
    canvasRemark_->setText(panelQ(model.canvasShortSide < rawValue(setup_.target)
                                  ? localized("Larger than the canvas: raise the canvas size too, or the export will "
                                              "scale it back down.")
                                  : localized("Matches the canvas.")));

    // Models.
    const double currentLength = model.range(setup_.choice, selectedTier).duration();
    lengthLine_->setText(panelFilled(localized("Pellam credits for %@ of video"), {panelSeconds(currentLength)}));
    const UpscaleOffers::Catalog& catalog = setup_.offers->catalog();
    loadingRow_->setVisible(catalog.kind == UpscaleOffers::Catalog::Kind::loading);
    failure_->setVisible(catalog.kind == UpscaleOffers::Catalog::Kind::failed);
    if (catalog.kind == UpscaleOffers::Catalog::Kind::failed)
        failure_->setText(panelFilled(localized("Could not get the upscale models from Pellam: %@"), {upscaleShownText(catalog.message)}));
    rowsBox_->setVisible(catalog.kind == UpscaleOffers::Catalog::Kind::ready);
    const auto& quotes = setup_.offers->quotes();
    // Both bounds are needed: rows() is empty whenever the catalogue is not ready, even if the row
    // widgets were built earlier.
    for (std::size_t i = 0; i < modelRows_.size() && i < all.size(); ++i) {
        const UpscaleTierRow& row = all[i];
        const auto found = quotes.find(UpscaleOffers::quoteKey(row.jobRequest));
        // Points into the offers' map, and null means no quote is stored for this request. It is
        // used within this pass only, while nothing here asks for new quotes.
        const UpscaleOffers::Quote* quote = found == quotes.end() ? nullptr : &found->second;
        const bool ready = quote && quote->kind == UpscaleOffers::Quote::Kind::ready;
        const bool failed = quote && quote->kind == UpscaleOffers::Quote::Kind::failed;
        QString detail;
        UpscaleModelRow::Detail detailKind = UpscaleModelRow::Detail::secondary;
        // A refusal comes first, then a failed quote's message, and the tier's description is used
        // when there is neither.
        if (row.refusal) detail = panelQ(row.refusal->label());
        else if (failed) {
            detail = upscaleShownText(quote->message);
            detailKind = UpscaleModelRow::Detail::failed;
        } else detail = panelQ(panelTierDescription(row.tier.id));
        const std::optional<PellamQuote> readyOne = ready ? std::optional(quote->quote) : std::nullopt;
        // The ready quote, if there is one, is passed along with the row's estimate, so the size
        // shown here may change when the quote arrives.
        const QString size = panelWholePixels(upscaleOutputSize(readyOne, row.estimatedSize));
        const QString time = ready && quote->quote.typicalSeconds ? panelAboutMinutes(*quote->quote.typicalSeconds) : QString();
        UpscaleModelRow::Price price = UpscaleModelRow::Price::busy;
        QString priceText;
        // requestQuotes() skips refused rows, so without this dash they would stay busy with no
        // quote on its way.
        if (row.refusal || failed) price = UpscaleModelRow::Price::dash;
        else if (ready) {
            price = UpscaleModelRow::Price::credits;
            priceText = panelFilled(localized("%@ credits"), {panelQ(formatCredits(quote->quote.credits))});
        }
        modelRows_[i]->show(setup_.tierID && *setup_.tierID == row.tier.id, row.refusal.has_value(), detail, detailKind,
                            size, time, price, priceText);
    }

    // Footer.
    const std::optional<PellamQuote> selectedQuote = selected ? readyQuote(*selected) : std::nullopt;
    file_->setVisible(selected.has_value());
    if (selected) {
        // The file name contains the output size, so it has to be worked out from the same quote
        // and estimate as the size in the model's row, and may change once the quote is ready.
        const MediaSizeValue size = upscaleOutputSize(selectedQuote, selected->estimatedSize);
        const QString name = panelQ(upscaledFileStem(model.originalURL, selected->tier.id, size.width, size.height)) +
                             QStringLiteral(".mp4");
        const QString line = panelFilled(localized("Saves next to the original as %@"), {name});
        file_->setToolTip(line);
        // The middle is cut so that the start of the sentence and the .mp4 ending stay readable;
        // the tooltip above keeps the full line.
        file_->setText(file_->fontMetrics().elidedText(line, Qt::ElideMiddle, file_->width()));
    }
    const bool over = overBudget();
    spent_->setText(panelFilled(localized("Spent today %@ of your %@-credit daily limit"),
                           {panelQ(formatCredits(spentToday())), panelQ(formatCredits(spend_.dailyLimit()))}));
    setUpscaleInk(spent_, over ? UpscaleInk::red : UpscaleInk::secondary);
    upscale_->setText(selectedQuote
                          ? panelFilled(localized("Upscale · %@ credits"), {panelQ(formatCredits(selectedQuote->credits))})
                          : panelQ(localized("Upscale")));
    // Matches canUpscale(), written with the row and quote already found so that they are not
    // derived again.
    upscale_->setEnabled(selected && !selected->refusal && selectedQuote && !over);
}

// Starts the job and returns it, or returns null and leaves the sheet open. The conditions are
// tested again because the method can be called without the button, and time or spending may have
// moved on since the last refresh.
std::shared_ptr<UpscaleJob> UpscalePanel::startUpscale() {
    const auto row = selectedRow();
    const auto quote = row ? readyQuote(*row) : std::nullopt;
    if (!row || row->refusal || !quote || overBudget()) return nullptr;
    const UpscalePanelModel& model = setup_.model;
    UpscaleRequest request;
    request.originalURL = model.originalURL;
    request.originalInfo = model.originalInfo;
    // Uses the same choice and tier as the length shown in the sheet, so any shortening by the
    // tier's limit applies to the job too.
    request.range = model.range(setup_.choice, row->tier);
    request.tier = row->tier;
    request.target = setup_.target;
    // The job carries the credits of the quote that was just tested against the budget, and the
    // status view later shows this figure.
    request.credits = quote->credits;
    request.typicalSeconds = quote->typicalSeconds;
    request.fallbackFolders = model.fallbackFolders;
    // Copied out before the call below moves the request: the order in which arguments are
    // evaluated is not fixed, so reading the ids there could find them already moved away.
    std::vector<platform::Uuid> covered = request.range.coveredClipIDs;
    auto job = UpscaleJob::make(jobs_.services(), std::move(request), model.clipName, std::move(covered),
                                CloudTaskOwner::of(project_, setup_.projectShortID), UpscaleJob::ApprovedInPanel{});
    // The job is handed to the list before the sheet closes; the list is then what keeps it alive,
    // as the panel has no member for it.
    jobs_.add(job, true);
    accept();
    return job;
}

}  // namespace tavlen
