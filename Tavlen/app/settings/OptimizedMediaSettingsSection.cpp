/*
 * Shows how much room the optimized media cache takes, lets the user clear it and sets its size
 * limit. The settings object holds the state: its change signals all lead to one refresh that
 * redraws size, button, limit and message together. While the section is shown, a loop measures
 * the cache, hands the result to the settings and waits before the next round. A generation number
 * ties each loop to one showing, so hiding the section ends it.
 */
#include "Tavlen/app/settings/OptimizedMediaSettingsSection.h"
#include "Tavlen/editor/workspace/SettingsSectionLayout.h"

#include "Tavlen/app/interface/AppLanguage.h"
#include "Tavlen/editor/workspace/OptimizedMediaCacheSettings.h"
#include "Tavlen/media/read/MediaRead.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/editor/widgets/UIText.h"
#include "Tavlen/media/tooltips/InstantHelp.h"

#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QFormLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace tavlen {

namespace CacheSizeText {

// Writes a size in decimal units, 1000 to a step, with the locale's digits and separators. 1 gives
// "1 byte", 1,234,567 gives "1.2 MB" and 2,500,000,000 gives "2.5 GB" in an English locale. The
// sign is ignored when the unit is chosen.
QString byteCount(std::int64_t bytes, const QLocale& locale) {
    if (std::llabs(bytes) < 1000)
        return locale.toString(static_cast<qlonglong>(bytes)) + QLatin1Char(' ') +
               (std::llabs(bytes) == 1 ? uiText("byte") : uiText("bytes"));
    // KB without a fraction, MB with one digit, GB and above with two; trailing zeros dropped.
    static constexpr std::array<const char*, 5> units{"KB", "MB", "GB", "TB", "PB"};
    static constexpr std::array<int, 5> digits{0, 1, 2, 2, 2};
    double value = static_cast<double>(bytes) / 1000.0;
    std::size_t unit = 0;
    // Stops at PB, the last unit, however large the number before it grows.
    while (unit + 1 < units.size()) {
        const double scale = std::pow(10.0, digits[unit]);
        // Tests the number as it will be shown after rounding. 999,999 bytes are 999.999 KB, which
        // would read "1000 KB"; the rounded value reaches 1000, so the loop moves on and the
        // result is "1 MB".
        if (std::fabs(std::round(value * scale) / scale) < 1000.0) break;
        value /= 1000.0;
        ++unit;
    }
    QString number = locale.toString(value, 'f', digits[unit]);
    // Only a number with a fraction is trimmed; otherwise "500 KB" would turn into "5 KB". "1.0"
    // loses its zero first and then the decimal point left at its end.
    if (digits[unit] > 0) {
        const QString point = locale.decimalPoint();
        while (number.endsWith(QLatin1Char('0')) || number.endsWith(locale.zeroDigit())) number.chop(1);
        if (number.endsWith(point)) number.chop(point.size());
    }
    return number + QLatin1Char(' ') + QString::fromLatin1(units[unit]);
}

// The capacity in force is always among the entries, even when it is no preset, so the picker can
// select it. It is compared to the byte; a preset is not added twice.
std::vector<std::int64_t> limitEntries(std::int64_t capacityBytes) {
    std::vector<std::int64_t> entries = OptimizedMediaCacheSettings::capacityPresets();
    if (std::find(entries.begin(), entries.end(), capacityBytes) == entries.end()) {
        entries.push_back(capacityBytes);
        std::sort(entries.begin(), entries.end());
    }
    return entries;
}

}  // namespace CacheSizeText

namespace {

}  // namespace

OptimizedMediaSettingsSection::OptimizedMediaSettingsSection(OptimizedMediaCacheSettings& settings, QWidget* parent)
    : QWidget(parent),
      settings_(settings),
      heading_(new QLabel(this)),
      explanation_(new QLabel(this)),
      cacheLabel_(new QLabel(this)),
      size_(new QLabel(this)),
      clear_(new QPushButton(this)),
      limitLabel_(new QLabel(this)),
      limit_(new QComboBox(this)),
      message_(new QLabel(this)) {
    setObjectName("settings-cache");
    const SettingsSectionLayout section = SettingsSectionLayout::make(this, heading_);
    QVBoxLayout* layout = section.page;
    QFrame* group = section.group;
    QVBoxLayout* column = section.column;
    explanation_->setObjectName("cacheExplanation");
    SettingsSectionLayout::caption(explanation_);
    column->addWidget(explanation_);

    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    auto* cacheRow = new QHBoxLayout;
    cacheRow->setSpacing(6);
    cacheRow->setAlignment(Qt::AlignVCenter);
    size_->setObjectName("cacheSize");
    // Digits of one width, so the row does not jitter as the size changes: the interface
    // fonts' digits are tabular already; a font whose are not gives way to the fixed font.
    if (QFontMetrics(size_->font()).horizontalAdvance(QStringLiteral("1")) !=
        QFontMetrics(size_->font()).horizontalAdvance(QStringLiteral("0"))) {
        QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        // The fixed font may have another size by default, so the label's own is carried over.
        digits.setPointSizeF(size_->font().pointSizeF());
        size_->setFont(digits);
    }
    clear_->setObjectName("cacheClear");
    clear_->setAttribute(Qt::WA_MacSmallSize);
    cacheRow->addWidget(size_);
    cacheRow->addWidget(clear_);
    cacheRow->addStretch(1);
    form->addRow(cacheLabel_, cacheRow);
    limit_->setObjectName("cacheLimit");
    limit_->setAttribute(Qt::WA_MacSmallSize);
    form->addRow(limitLabel_, limit_);
    column->addLayout(form);
    message_->setObjectName("cacheMessage");
    SettingsSectionLayout::caption(message_);
    column->addWidget(message_);
    layout->addWidget(group);
    layout->addStretch(1);

    instantHelp(clear_, std::string("Delete the cache. The preview uses the original files until the optimized media is "
                                    "prepared again"));
    instantHelp(limit_, std::string("Past this size, the parts used least recently are deleted first. Parts unused for "
                                    "30 days are deleted when Orvik starts"));
    connect(clear_, &QPushButton::clicked, this, [this] { settings_.clear(); });
    // Comes only from the user's choice. The capacity is taken from the item's data in bytes,
    // since its text is rounded and written for the locale.
    connect(limit_, &QComboBox::activated, this,
            [this](int index) { settings_.setCapacity(limit_->itemData(index).toLongLong()); });
    connect(&settings_, &OptimizedMediaCacheSettings::usedBytesChanged, this, &OptimizedMediaSettingsSection::refresh);
    connect(&settings_, &OptimizedMediaCacheSettings::capacityBytesChanged, this, &OptimizedMediaSettingsSection::refresh);
    connect(&settings_, &OptimizedMediaCacheSettings::messageChanged, this, &OptimizedMediaSettingsSection::refresh);
    connect(&settings_, &OptimizedMediaCacheSettings::isClearingChanged, this, &OptimizedMediaSettingsSection::refresh);
    connect(&AppLanguageStore::shared(), &AppLanguageStore::languageChanged, this,
            &OptimizedMediaSettingsSection::retranslate);
    retranslate();
}

void OptimizedMediaSettingsSection::retranslate() {
    heading_->setText(uiText("Optimized Media"));
    explanation_->setText(uiText("Videos with sparse keyframes are re-encoded in the background into a cache on this computer, "
                                 "so clicks in the preview land at once. Exports always use the original files."));
    cacheLabel_->setText(uiText("Cache"));
    clear_->setText(uiText("Clear"));
    limitLabel_->setText(uiText("Limit"));
    refresh();
}

void OptimizedMediaSettingsSection::refresh() {
    PerfCounters::countBody("OptimizedMediaSettingsSection");
    const std::optional<std::int64_t> used = settings_.usedBytes();
    // An ellipsis stands in until a size is known.
    size_->setText(used ? CacheSizeText::byteCount(*used, locale()) : QString(QChar(0x2026)));
    // An unknown size leaves Clear enabled, because an empty optional differs from zero. Only a
    // size known to be 0 or a clearing under way disables it.
    clear_->setEnabled(!settings_.isClearing() && used != std::int64_t{0});
    rebuildLimit();
    const auto& message = settings_.message();
    message_->setVisible(message.has_value());
    message_->setText(message ? QString::fromStdString(*message) : QString());
}

void OptimizedMediaSettingsSection::rebuildLimit() {
    // Refilling would otherwise signal index changes that no user made. The list is rebuilt on
    // each refresh because both the capacity and the locale can alter its entries. Data is stored
    // and looked up as the same type, qlonglong, so findData compares like with like.
    const QSignalBlocker quiet(limit_);
    limit_->clear();
    for (std::int64_t entry : CacheSizeText::limitEntries(settings_.capacityBytes()))
        limit_->addItem(CacheSizeText::byteCount(entry, locale()), QVariant::fromValue<qlonglong>(entry));
    limit_->setCurrentIndex(limit_->findData(QVariant::fromValue<qlonglong>(settings_.capacityBytes())));
}

void OptimizedMediaSettingsSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A second show event without a hide in between must not start a second loop beside the first.
    if (measuring_) return;
    measuring_ = true;
    measureLoop(++generation_);
}

// If a show starts loop 1, hiding raises the number to 2 and the next show starts loop 3. A result
// of loop 1 that arrives late finds 1 is not 3 and stops there, so quick hiding and showing leaves
// one loop running.
void OptimizedMediaSettingsSection::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    measuring_ = false;
    ++generation_;  // a measurement in flight still lands, but starts no further wait
}

// Number formats come from the widget's locale, which can change without the language store
// signalling anything.
void OptimizedMediaSettingsSection::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange) refresh();
}

void OptimizedMediaSettingsSection::measureLoop(unsigned generation) {
    QPointer<OptimizedMediaSettingsSection> self(this);
    // The next wait starts only once this measurement has returned.
    runThen(MediaRead::proxy(), [] { return OptimizedMediaCacheSettings::measure(); },
            [self, generation](std::optional<std::int64_t> bytes) {
                // The section may have been destroyed while the measurement ran, so it is reached
                // through a guarded pointer.
                if (!self) return;
                // A measurement still counts after the section has gone; it only starts no next one.
                if (bytes) self->settings_.takeMeasurement(*bytes);
                // A measurement without a result keeps the last known size and still leads to the
                // next round; only an outdated generation ends the loop.
                if (generation != self->generation_) return;
                // Waits five seconds, then checks the generation again, since the section may have
                // been hidden meanwhile. With the section as the timer's context, its destruction
                // cancels the call.
                QTimer::singleShot(5000, self, [self, generation] {
                    if (self && generation == self->generation_) self->measureLoop(generation);
                });
            });
}

}  // namespace tavlen
