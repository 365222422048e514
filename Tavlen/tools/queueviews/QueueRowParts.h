#pragma once

#include <cstdint>
#include <string>

class QHBoxLayout;
class QLabel;
class QProgressBar;
class QToolButton;
class QWidget;

namespace tavlen {

class ElidedLabel;
class QueueStatusSymbol;
struct EncodeItem;

// The parts every queue row shares, so the compress and burn-in lists look and act alike.
struct QueueRowTitle {
    QHBoxLayout* line = nullptr;
    QueueStatusSymbol* symbol = nullptr;
    ElidedLabel* name = nullptr;
    QToolButton* reveal = nullptr;
    QToolButton* cancel = nullptr;
    QToolButton* remove = nullptr;

    // The status symbol, the file's name in medium weight and the row's actions; a row may put
    // its own marks after the name with `line->insertWidget(2, …)`.
    static QueueRowTitle make(QWidget* row, const char* nameObjectName, std::string revealHelp);
    // A waiting job offers Cancel and Remove, a probing or running one only Cancel, a finished
    // one Show and Remove, a failed or cancelled one only Remove.
    void show(const EncodeItem& item) const;
};

// The thin bar a running job shows, out of 1000.
QProgressBar* queueRowProgress(QWidget* row, const char* objectName);
// A failure's message in red: at most three lines, the whole text selectable for copying.
QLabel* queueRowError(QWidget* row, const char* objectName);
void showQueueRowProgress(QProgressBar* bar, const EncodeItem& item);
// A size for the row's facts; a dash where nothing is known.
std::string queueRowBytesText(std::int64_t bytes);

inline constexpr const char* kQueueRowNoValue = "\xE2\x80\x94";  // —
inline constexpr const char* kQueueRowJoiner = " \xC2\xB7 ";      // " · "

}  // namespace tavlen
