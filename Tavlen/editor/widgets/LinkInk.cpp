/*
 * Keeps a rich-text link in its label's own link colour. keepLinkInk() stores the text and href as
 * properties of the label, and showLink() rebuilds the markup from them, at once and again when
 * the shared watcher sees a palette or enabled change.
 */
#include "Tavlen/editor/widgets/LinkInk.h"

#include "Tavlen/editor/widgets/RedrawWatcher.h"

#include <QEvent>
#include <QLabel>
#include <QPalette>
#include <QVariant>

namespace tavlen {
namespace {

constexpr const char* kTextProperty = "orvikLinkText";
constexpr const char* kHrefProperty = "orvikLinkHref";

void showLink(QLabel* label) {
    label->setText(linkMarkup(*label, label->property(kTextProperty).toString(), label->property(kHrefProperty).toString()));
}

// One watcher for every kept link: what it shows lies in the label's properties.
RedrawWatcher& linkInkWatcher() {
    static RedrawWatcher* watcher = new RedrawWatcher({QEvent::PaletteChange, QEvent::EnabledChange}, [](QWidget* w) {
        if (auto* label = qobject_cast<QLabel*>(w)) showLink(label);
    });
    return *watcher;
}

}  // namespace

QString linkMarkup(const QWidget& widget, const QString& text, const QString& href) {
    const QColor ink = widget.palette().color(widget.isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Link);
    // The three-argument arg() fills the markers in one pass, so a "%2" inside an href stays as it
    // is.
    return QStringLiteral("<a href=\"%1\" style=\"color:%2\">%3</a>").arg(href, ink.name(), text.toHtmlEscaped());
}

void keepLinkInk(QLabel* label, const QString& text, const QString& href) {
    if (!label) return;
    label->setTextFormat(Qt::RichText);
    label->setProperty(kTextProperty, text);
    label->setProperty(kHrefProperty, href);
    // Repeated calls leave one filter on the label, so an event rebuilds the text once.
    label->removeEventFilter(&linkInkWatcher());
    label->installEventFilter(&linkInkWatcher());
    showLink(label);
}

}  // namespace tavlen
