#include "Tavlen/editor/widgets/LinkInk.h"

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
class LinkInkWatcher : public QObject {
public:
    static LinkInkWatcher& shared() {
        static LinkInkWatcher* watcher = new LinkInkWatcher;
        return *watcher;
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::PaletteChange || event->type() == QEvent::EnabledChange)
            if (auto* label = qobject_cast<QLabel*>(watched)) showLink(label);
        return false;
    }
};

}  // namespace

QString linkMarkup(const QWidget& widget, const QString& text, const QString& href) {
    const QColor ink = widget.palette().color(widget.isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Link);
    return QStringLiteral("<a href=\"%1\" style=\"color:%2\">%3</a>").arg(href, ink.name(), text.toHtmlEscaped());
}

void keepLinkInk(QLabel* label, const QString& text, const QString& href) {
    if (!label) return;
    label->setTextFormat(Qt::RichText);
    label->setProperty(kTextProperty, text);
    label->setProperty(kHrefProperty, href);
    label->removeEventFilter(&LinkInkWatcher::shared());
    label->installEventFilter(&LinkInkWatcher::shared());
    showLink(label);
}

}  // namespace tavlen
