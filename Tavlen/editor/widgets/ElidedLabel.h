#pragma once
// A one-line label that shortens its text to the width it gets (in the middle unless told
// otherwise); while it is shortened the full text is its tooltip, unless the view that holds
// it gives the label a help text of its own.
#include <QLabel>

namespace tavlen {

class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr, Qt::TextElideMode mode = Qt::ElideMiddle);
    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }
    // As wide as the whole text wants, as narrow as the minimum text width (20 points unless set).
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    void setMinimumTextWidth(int width);
    // Off: the label never sets its tooltip (its view shows help of its own there).
    void setShowsFullTextAsToolTip(bool shows);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void elide();
    Qt::TextElideMode mode_;
    QString full_;
    int minimumTextWidth_ = 20;
    bool fullTextAsToolTip_ = true;
};

}  // namespace tavlen
