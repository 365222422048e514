#pragma once
// A one-line label that shortens its text to the width it gets (in the middle unless told
// otherwise); while it is shortened the full text is its tooltip.
#include <QLabel>

namespace tavlen {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr, Qt::TextElideMode mode = Qt::ElideMiddle);
    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }
    // As wide as the whole text wants, as narrow as 20 points.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    Qt::TextElideMode mode_;
    QString full_;
};

}  // namespace tavlen
