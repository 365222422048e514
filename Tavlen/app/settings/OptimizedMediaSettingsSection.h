#pragma once
// The Settings window's "Media Cache" page: what the optimized media cache is for, its size
// with a Clear button, and its capacity limit, all bound to the shared cache settings. While
// shown it measures the cache every 5 seconds, so the size follows the background work.
#include <QLocale>
#include <QWidget>

#include <cstdint>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;

namespace tavlen {

class OptimizedMediaCacheSettings;

namespace CacheSizeText {
// Decimal units in the file style ("0 bytes", "512 KB", "3.5 MB", "10 GB"), in `locale`.
QString byteCount(std::int64_t bytes, const QLocale& locale);
// The picker's entries: the presets, plus the current capacity in order when it is none of them.
std::vector<std::int64_t> limitEntries(std::int64_t capacityBytes);
}  // namespace CacheSizeText

class OptimizedMediaSettingsSection : public QWidget {
    Q_OBJECT

public:
    explicit OptimizedMediaSettingsSection(OptimizedMediaCacheSettings& settings, QWidget* parent = nullptr);

    QLabel* sizeText() const { return size_; }
    QPushButton* clearButton() const { return clear_; }
    QComboBox* limitPicker() const { return limit_; }
    QLabel* messageText() const { return message_; }
    // Whether the 5-second measurements are running.
    bool isMeasuring() const { return measuring_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void refresh();
    void rebuildLimit();
    void measureLoop(unsigned generation);

    OptimizedMediaCacheSettings& settings_;
    QLabel* heading_;
    QLabel* explanation_;
    QLabel* cacheLabel_;
    QLabel* size_;
    QPushButton* clear_;
    QLabel* limitLabel_;
    QComboBox* limit_;
    QLabel* message_;
    unsigned generation_ = 0;
    bool measuring_ = false;
};

}  // namespace tavlen
