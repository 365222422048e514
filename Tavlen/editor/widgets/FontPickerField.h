#pragma once
// The typeface row of the burn-in style editor: "Typeface", and a button showing the current
// font in its own face that opens a popup of the subtitle font catalogue with a search field and
// two sections, Chinese-capable fonts first. Selecting a row (with the mouse or by walking the
// list with the arrow keys) writes the family at once, so a preview drawing the style follows
// every step; the popup stays open until it is dismissed. The picker never starts the scan: its
// host calls FontCatalogStore::loadIfNeeded().
#include "Tavlen/media/subtitles/FontCatalogStore.h"

#include <QFrame>
#include <QLabel>
#include <QWidget>

class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace tavlen {

// The small "中" badge of a font that covers Chinese.
class ChineseBadge : public QLabel {
    Q_OBJECT
public:
    explicit ChineseBadge(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// One list row: the family in its own face, the badge, and a check mark on the current font.
class FontRow : public QWidget {
    Q_OBJECT
public:
    FontRow(const SubtitleFont& font, bool isCurrent, QWidget* parent = nullptr);
    bool isCurrent() const { return isCurrent_; }
    // A selected row lies on the selection colour: its texts take the selection's own ink.
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    // The check mark of the current family; none on other rows.
    QLabel* checkMark() const { return check_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void drawCheck();

    bool isCurrent_ = false;
    bool selected_ = false;
    QLabel* check_ = nullptr;
};

// The popup's content, fixed at 330 × 400.
class FontBrowser : public QFrame {
    Q_OBJECT
public:
    FontBrowser(FontCatalogStore& catalog, QString fontName, QWidget* parent = nullptr);

    QString fontName() const { return fontName_; }
    void setFontName(const QString& name);
    QString query() const { return query_; }

    // The fonts the list shows for a query: spaces and tabs trimmed, an empty query shows all,
    // else the families that contain it ignoring case (aliases are not searched).
    static std::vector<SubtitleFont> filtered(const std::vector<SubtitleFont>& fonts, const QString& query);

    QLineEdit* searchField() const { return search_; }
    QToolButton* clearButton() const { return clear_; }
    QProgressBar* progress() const { return progress_; }
    QListWidget* list() const { return list_; }
    QLabel* hint() const { return hint_; }

    void retranslate();

signals:
    void fontNameChanged(const QString& name);

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void markCurrent();
    // Gives the selected row the selection's ink and the others their own.
    void markSelected();

    FontCatalogStore& catalog_;
    QString fontName_;
    QString query_;
    bool refreshing_ = false;
    QLineEdit* search_ = nullptr;
    QToolButton* clear_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QListWidget* list_ = nullptr;
    QLabel* hint_ = nullptr;
};

class FontPickerField : public QWidget {
    Q_OBJECT
public:
    explicit FontPickerField(FontCatalogStore& catalog = FontCatalogStore::shared(), QWidget* parent = nullptr);

    QString fontName() const { return fontName_; }
    // Shows the name; emits fontNameChanged only when it differs.
    void setFontName(const QString& name);
    bool isPresented() const { return isPresented_; }
    void setPresented(bool presented);

    QPushButton* button() const { return button_; }
    QLabel* caption() const { return caption_; }
    // The open popup's browser; nothing while closed.
    FontBrowser* browser() const { return browser_; }
    bool showsBadge() const;

public slots:
    void retranslate();

signals:
    void fontNameChanged(const QString& name);

protected:
    void changeEvent(QEvent* event) override;

private:
    void refreshButton();

    FontCatalogStore& catalog_;
    QString fontName_;
    bool isPresented_ = false;
    QLabel* caption_ = nullptr;
    QPushButton* button_ = nullptr;
    QLabel* buttonName_ = nullptr;
    ChineseBadge* buttonBadge_ = nullptr;
    QFrame* popup_ = nullptr;
    FontBrowser* browser_ = nullptr;
};

}  // namespace tavlen
