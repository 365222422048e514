#pragma once
// The status mark at the head of a queue row, 16 points wide: a clock while waiting, a small
// turning spinner while probing or encoding, and a green check, a red mark or a slashed circle
// once the job has ended. A row that stands for a subtitle or text file shows a text page
// ("doc.text") instead.
#include "Tavlen/tools/EncodeItem.h"

#include <QWidget>

class QTimer;

namespace tavlen {

class QueueStatusSymbol : public QWidget {
    Q_OBJECT

public:
    enum class Mark { clock, spinner, checkmark, failure, slash, document };

    explicit QueueStatusSymbol(QWidget* parent = nullptr);
    void setMark(Mark mark);
    // The mark of a job in that state.
    static Mark markFor(EncodeItem::Status status);
    void showStatus(EncodeItem::Status status) { setMark(markFor(status)); }
    Mark mark() const { return mark_; }
    bool isSpinning() const;

    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Mark mark_ = Mark::clock;
    QTimer* turn_ = nullptr;
    int angle_ = 0;
};

}  // namespace tavlen
