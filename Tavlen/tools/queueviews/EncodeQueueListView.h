#pragma once
// The visible list of an encode queue: one row per job with its name, media facts, status,
// progress, speed, remaining time, result size and error, and the row's actions (show in the
// file manager, cancel, remove); an empty state that invites the user to add files. Rows are
// kept by item id and updated in place as the queue reports changes.
#include "Tavlen/tools/queueviews/QueueRowParts.h"
#include "Tavlen/tools/EncodeItem.h"
#include "Tavlen/editor/widgets/ElidedLabel.h"

#include <QFrame>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace tavlen {

class EncodeQueue;
class QueueStatusSymbol;

class EncodeQueueRow : public QFrame {
    Q_OBJECT

public:
    EncodeQueueRow(EncodeQueue& queue, const EncodeItem& item, QWidget* parent = nullptr);
    void setItem(const EncodeItem& item);
    const EncodeItem& item() const { return item_; }

    // The line under the name: picture size · duration · input size · status part. The
    // encoder is the command preview's to say.
    static std::string detailsLine(const EncodeItem& item);

    QueueStatusSymbol* statusSymbol() const { return symbol_; }
    QLabel* nameLabel() const { return name_; }
    QLabel* detailsLabel() const { return details_; }
    QProgressBar* progressBar() const { return progress_; }
    QLabel* errorLabel() const { return error_; }
    QToolButton* revealButton() const { return reveal_; }
    QToolButton* cancelButton() const { return cancel_; }
    QToolButton* removeButton() const { return remove_; }

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();

    EncodeQueue& queue_;
    EncodeItem item_;
    QueueRowTitle title_;
    QueueStatusSymbol* symbol_ = nullptr;
    ElidedLabel* name_ = nullptr;
    QLabel* details_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* error_ = nullptr;
    QToolButton* reveal_ = nullptr;
    QToolButton* cancel_ = nullptr;
    QToolButton* remove_ = nullptr;
};

class EncodeQueueListView : public QWidget {
    Q_OBJECT

public:
    // `emptyPrompt` is the English interface text shown while the queue is empty.
    EncodeQueueListView(EncodeQueue& queue, std::string emptyPrompt, std::function<void()> onAddFiles,
                        QWidget* parent = nullptr);

    std::vector<EncodeQueueRow*> rows() const;
    QWidget* emptyState() const { return empty_; }
    QPushButton* addFilesButton() const { return addFiles_; }
    QLabel* emptyPromptLabel() const { return prompt_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void sync();
    void updateRow(int row);
    void retranslate();

    EncodeQueue& queue_;
    std::string emptyPrompt_;
    std::function<void()> onAddFiles_;
    QStackedWidget* stack_ = nullptr;
    QWidget* empty_ = nullptr;
    QLabel* prompt_ = nullptr;
    QPushButton* addFiles_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* rowsColumn_ = nullptr;
};

}  // namespace tavlen
