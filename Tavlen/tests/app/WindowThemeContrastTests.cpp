// Windows that open without a themed parent (a sheet, a picker's popup) draw in the theme the
// main window has, every ink readable on its ground: measured on their drawn pixels, in every
// theme, with the selected row of a popup and the disabled labels and fields of a sheet whose
// form is locked (as the export sheet's is during an export).
#include "Tavlen/app/interface/AppThemeModifier.h"
#include "Tavlen/tests/editor/widgets/InkOnGround.h"
#include "Tavlen/tests/media/MediaTestApp.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>


namespace tavlen {
namespace {

QImage grabbed(QWidget& w) { return w.grab().toImage().convertToFormat(QImage::Format_RGB32); }

using tavlen::testing::mostCommonColour;
using tavlen::testing::strongestInk;

TEST(WindowThemeContrast, PopupsAndLockedSheetsReadInEveryTheme) {
    mediatest::app();
    followAppThemeInEveryWindow();
    for (const AppTheme theme : {AppTheme::forest, AppTheme::classic}) {
        SCOPED_TRACE(std::string(AppThemes::rawValue(theme)));
        AppThemeStore::shared().setThemeValue(theme);
        const QColor window = AppThemes::palette(theme, QApplication::style()->standardPalette()).color(QPalette::Window);

        // A sheet with its form locked.
        QDialog sheet;
        auto* column = new QVBoxLayout(&sheet);
        auto* label = new QLabel("Resolution", &sheet);
        auto* field = new QLineEdit("Holiday film", &sheet);
        column->addWidget(label);
        column->addWidget(field);
        sheet.resize(300, 120);
        sheet.show();
        QCoreApplication::processEvents();
        label->setEnabled(false);
        field->setEnabled(false);
        const QImage drawn = grabbed(sheet);
        const QString name = QString::fromUtf8(AppThemes::rawValue(theme).data());
        drawn.save(QDir::tempPath() + "/orvik-theme-sheet-" + name + ".png");
        if (theme == AppTheme::forest) {
            EXPECT_EQ(mostCommonColour(drawn, drawn.rect()), window) << "the sheet has the main window's ground";
        }
        for (QWidget* w : {static_cast<QWidget*>(label), static_cast<QWidget*>(field)}) {
            const QImage part = grabbed(*w);
            const QRect inside = part.rect().adjusted(3, 3, -3, -3);
            EXPECT_GE(strongestInk(part, inside, mostCommonColour(part, inside)), AppThemes::kTextContrast)
                << w->metaObject()->className() << " disabled";
        }

        // A picker's popup with a selected row.
        QComboBox picker;
        picker.addItems({"Forest", "Classic", "Another"});
        picker.setCurrentIndex(1);
        picker.show();
        picker.showPopup();
        QCoreApplication::processEvents();
        QAbstractItemView* list = picker.view();
        ASSERT_TRUE(list && list->isVisible());
        const QRect row = list->visualRect(list->model()->index(1, 0));
        ASSERT_TRUE(row.isValid());
        const QImage popup = list->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        popup.save(QDir::tempPath() + "/orvik-theme-popup-" + name + ".png");
        const QRect selected = row.adjusted(1, 1, -1, -1).intersected(popup.rect());
        const QColor fill = mostCommonColour(popup, selected);
        EXPECT_GE(strongestInk(popup, selected, fill), AppThemes::kTextContrast) << "the selected row";
        const QRect other = list->visualRect(list->model()->index(2, 0)).adjusted(1, 1, -1, -1).intersected(popup.rect());
        EXPECT_GE(strongestInk(popup, other, mostCommonColour(popup, other)), AppThemes::kTextContrast) << "a row";
        picker.hidePopup();
    }
    AppThemeStore::shared().setThemeValue(AppTheme::forest);
}

}  // namespace
}  // namespace tavlen
