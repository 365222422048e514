/*
 * Builds the widgets a settings section is filled into: make() gives the section its column with
 * the heading, and the caller fills the returned column and adds the group to the page itself.
 */
#include "Tavlen/editor/workspace/SettingsSectionLayout.h"

#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

namespace tavlen {

SettingsSectionLayout SettingsSectionLayout::make(QWidget* section, QLabel* heading) {
    SettingsSectionLayout made;
    made.page = new QVBoxLayout(section);
    made.page->setContentsMargins(24, 8, 24, 8);
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    made.page->addWidget(heading);
    made.group = new QFrame(section);
    made.group->setFrameShape(QFrame::StyledPanel);
    made.column = new QVBoxLayout(made.group);
    return made;
}

void SettingsSectionLayout::caption(QLabel* label) {
    label->setWordWrap(true);
    QFont font = label->font();
    // Relative to the label's current size: 10 pt becomes 9, and a second call would give 8.1.
    font.setPointSizeF(font.pointSizeF() * 0.9);
    label->setFont(font);
    label->setForegroundRole(QPalette::PlaceholderText);
}

}  // namespace tavlen
