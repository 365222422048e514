#pragma once
// The credits sheet of the audio library panel: the items whose licence asks for a credit, those
// the project uses first and marked, each with its credit line, licence code and source link,
// and a button that copies the credit lines for publishing.
#include "Tavlen/tools/audiolibrary/AudioLibraryItem.h"

#include <QDialog>

#include <set>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace tavlen {

class AudioLibraryCreditsView : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 520;
    static constexpr int sheetHeight = 420;
    // Rows made at first and at each approach of the list's end.
    static constexpr int rowBatch = 40;

    // `items`: the loaded music items, then the sound effects; `usedIDs`: the remote keys of the
    // project's clips.
    AudioLibraryCreditsView(std::vector<AudioLibraryItem> items, std::set<std::string> usedIDs, QWidget* parent = nullptr);

    // Clears the clipboard, then puts the credit lines on it as plain text.
    void copyCredits();

    // The items that need credit: used first, then by artist, then by title (plain order).
    static std::vector<AudioLibraryItem> creditItems(const std::vector<AudioLibraryItem>& items,
                                                     const std::set<std::string>& usedIDs);
    // The credit items (in that order) that the project uses.
    static std::vector<AudioLibraryItem> usedItems(const std::vector<AudioLibraryItem>& items,
                                                   const std::set<std::string>& usedIDs);
    // The lines "copyCredits" copies: those of the used items, or of every credit item when none
    // is used, each "text — code", joined by line feeds.
    static std::string creditText(const std::vector<AudioLibraryItem>& items, const std::set<std::string>& usedIDs);
    // The label of a licence's source link: the address's host, or "source" when it has none.
    static QString linkLabel(const std::string& src);

    const std::vector<AudioLibraryItem>& shownItems() const { return credited_; }
    // The rows made so far (the list grows as it scrolls).
    int rowCount() const { return made_; }
    QPushButton* copyButton() const { return copy_; }
    QPushButton* doneButton() const { return done_; }
    QScrollArea* list() const { return scroll_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void addRows(int count);
    QWidget* makeRow(const AudioLibraryItem& item);

    std::set<std::string> usedIDs_;
    std::vector<AudioLibraryItem> credited_;
    int made_ = 0;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* rows_ = nullptr;
    QPushButton* copy_ = nullptr;
    QPushButton* done_ = nullptr;
};

}  // namespace tavlen
