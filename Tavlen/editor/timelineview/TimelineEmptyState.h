#pragma once
// What an empty timeline shows in place of its rows: a dashed frame across the width with a
// film icon and an invitation to drag material in. It takes no input.

#include <QWidget>

namespace tavlen {

class TimelineEmptyState : public QWidget {
    Q_OBJECT
public:
    explicit TimelineEmptyState(QWidget* parent = nullptr);

    QString text() const;
    // The dashed frame: 24 points in from the sides, centred vertically around the content.
    QRectF frameRect() const;
    // Inside the frame, centred together: the film icon and the invitation's text.
    QRectF iconRect() const;
    QRectF textRect() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace tavlen
