#include "Tavlen/cloud/ui/PellamLinkButton.h"

#include "Tavlen/editor/widgets/LinkInk.h"

#include <QDesktopServices>
#include <QEvent>
#include <QUrl>

namespace tavlen {

namespace {

PellamLinkButton::Opener& linkOpener() {
    static PellamLinkButton::Opener held;
    return held;
}

}  // namespace

PellamLinkButton::PellamLinkButton(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::RichText);
    setOpenExternalLinks(false);
    setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QLabel::linkActivated, this, [this](const QString&) { activate(); });
}

void PellamLinkButton::setLink(const QString& text, const QString& url) {
    text_ = text;
    url_ = url;
    showLink();
    setAccessibleName(text);
}

void PellamLinkButton::showLink() {
    // The address never goes into the markup: the label links to a fixed anchor, and a click
    // opens url_ as it is. The link's ink is the label's own, written again on every change.
    setText(linkMarkup(*this, text_, QStringLiteral("#open")));
}

void PellamLinkButton::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange) showLink();
}

void PellamLinkButton::activate() {
    if (url_.isEmpty()) return;
    if (linkOpener()) {
        linkOpener()(url_);
        emit activated(true);
        return;
    }
    emit activated(QDesktopServices::openUrl(QUrl(url_, QUrl::StrictMode)));
}

void PellamLinkButton::setOpener(Opener held) { linkOpener() = std::move(held); }

}  // namespace tavlen
