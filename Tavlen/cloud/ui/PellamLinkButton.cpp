#include "Tavlen/cloud/ui/PellamLinkButton.h"

#include <QDesktopServices>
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
    // The address never goes into the markup: the label links to a fixed anchor, and a click
    // opens url_ as it is.
    setText(QStringLiteral("<a href=\"#open\">%1</a>").arg(text.toHtmlEscaped()));
    setAccessibleName(text);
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
