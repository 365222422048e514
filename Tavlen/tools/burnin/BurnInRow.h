#pragma once
// One job of the burn-in queue in the Burn In tool's file list: status, video name and the
// "Preview" badge when the preview shows it; the subtitle file and its line count (or the
// invitation to choose one); the probed picture and file size; progress while it encodes,
// the output once done, and any error. Its buttons show the output, cancel and remove.
#include "Tavlen/tools/queueviews/QueueRowParts.h"
#include "Tavlen/tools/EncodeItem.h"

#include <QWidget>

#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace tavlen {

class ElidedLabel;
class EncodeQueue;
class QueueStatusSymbol;

class BurnInRow : public QWidget {
    Q_OBJECT
public:
    BurnInRow(EncodeQueue& queue, const EncodeItem& item, bool isPreviewSource, std::function<void()> onPickSubtitle,
              QWidget* parent = nullptr);

    void setItem(const EncodeItem& item, bool isPreviewSource);
    const EncodeItem& item() const { return item_; }
    void showInFinder() const;

    // "· 12 lines"; the row's media line "1920×1080 · 4.2 MB".
    static std::string lineCountText(std::size_t lines);
    static std::string mediaText(const EncodeItem& item);
    static std::string outputText(const EncodeItem& item);

    QueueStatusSymbol* statusSymbol() const { return symbol_; }
    QLabel* previewBadge() const { return badge_; }
    QLabel* subtitleName() const;
    QLabel* lineCount() const { return lines_; }
    QLabel* subtitleIcon() const { return subtitleIcon_; }
    QLabel* missingLabel() const { return missing_; }
    QPushButton* chooseButton() const { return choose_; }
    QLabel* mediaLabel() const { return media_; }
    QProgressBar* progressBar() const { return progress_; }
    QLabel* outputLabel() const { return output_; }
    QLabel* errorLabel() const { return error_; }
    QToolButton* revealButton() const { return reveal_; }
    QToolButton* cancelButton() const { return cancel_; }
    QToolButton* removeButton() const { return remove_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void refresh();

    EncodeQueue& queue_;
    EncodeItem item_;
    bool isPreviewSource_ = false;
    std::function<void()> onPickSubtitle_;
    QueueRowTitle title_;
    QueueStatusSymbol* symbol_ = nullptr;
    ElidedLabel* name_ = nullptr;
    QLabel* badge_ = nullptr;
    QToolButton* reveal_ = nullptr;
    QToolButton* cancel_ = nullptr;
    QToolButton* remove_ = nullptr;
    QLabel* subtitleIcon_ = nullptr;
    ElidedLabel* subtitle_ = nullptr;
    QLabel* lines_ = nullptr;
    QLabel* missing_ = nullptr;
    QPushButton* choose_ = nullptr;
    QLabel* media_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* output_ = nullptr;
    QLabel* error_ = nullptr;
};

}  // namespace tavlen
