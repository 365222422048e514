#pragma once
// A link of the Pellam settings page: a text drawn as a link that opens its address in the
// default browser. Tests hand in their own opener to see what would be opened.
#include <QLabel>
#include <QString>

#include <functional>

namespace tavlen {

class PellamLinkButton : public QLabel {
    Q_OBJECT
public:
    using Opener = std::function<void(const QString& url)>;

    explicit PellamLinkButton(QWidget* parent = nullptr);

    // The shown text (already in the interface language) and the address it opens.
    void setLink(const QString& text, const QString& url);
    const QString& url() const { return url_; }
    const QString& linkText() const { return text_; }
    // What a click does: opens the address, then tells whether a browser took it.
    void activate();

    // QDesktopServices::openUrl unless a test sets another; an empty one restores it.
    static void setOpener(Opener opener);

signals:
    // After every click: false when no browser could be asked to open the address.
    void activated(bool opened);

protected:
    void changeEvent(QEvent* event) override;

private:
    void showLink();

    QString text_;
    QString url_;
};

}  // namespace tavlen
