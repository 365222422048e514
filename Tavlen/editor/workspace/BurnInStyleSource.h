#pragma once
// The application-wide burn-in style, the one the Burn In page edits: the preview draws a
// project's subtitles with it when the project has no style of its own. The shell hands one
// source to every project; observers hear of a real change only.
#include "core/subtitles/BurnInStyle.h"

#include <QObject>

namespace tavlen {

class BurnInStyleSource : public QObject {
    Q_OBJECT
public:
    explicit BurnInStyleSource(BurnInStyle style = BurnInStyle::defaultStyle(), QObject* parent = nullptr)
        : QObject(parent), style_(std::move(style)) {}

    const BurnInStyle& style() const { return style_; }
    void setStyle(BurnInStyle style);

signals:
    void styleChanged();

private:
    BurnInStyle style_;
};

}  // namespace tavlen
