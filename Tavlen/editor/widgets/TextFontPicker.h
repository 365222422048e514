#pragma once
// The compact typeface picker of the text inspector: the current family's name drawn in its
// own face, and a popup with a search field and the families in two groups, "Chinese" first.
// The popup takes the palette and font of the window the picker sits in, so it follows the
// application's theme; its texts follow the interface language through retranslate() (also
// run on a QEvent::LanguageChange).

#include "Tavlen/media/text/TextFontCatalog.h"

#include <QFrame>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;

namespace tavlen {

class TextFontPicker : public QWidget {
    Q_OBJECT
public:
    explicit TextFontPicker(TextFontCatalogStore& catalog = TextFontCatalogStore::shared(), QWidget* parent = nullptr);

    QString fontName() const { return fontName_; }
    void setFontName(const QString& name);
    bool isPresented() const { return isPresented_; }
    void setPresented(bool presented);
    QString query() const { return query_; }

    // The popup's parts, for the inspector's keyboard handling and for tests.
    QFrame* popup() const { return popup_; }
    QLineEdit* searchField() const { return search_; }
    QProgressBar* progress() const { return progress_; }
    QListWidget* list() const { return list_; }
    QPushButton* button() const { return button_; }

public slots:
    // The interface texts again, in the language now chosen.
    void retranslate();

signals:
    void fontNameChanged(const QString& name);

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refreshButton();
    void refreshList();
    void choose(const QString& name);

    TextFontCatalogStore& catalog_;
    QString fontName_;
    bool isPresented_ = false;
    // The rows wait for the popup to show them.
    bool listStale_ = true;
    QString query_;
    QLabel* caption_ = nullptr;
    QPushButton* button_ = nullptr;
    QFrame* popup_ = nullptr;
    QLineEdit* search_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QListWidget* list_ = nullptr;
};

}  // namespace tavlen
