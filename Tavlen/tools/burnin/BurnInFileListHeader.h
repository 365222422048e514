#pragma once
// The header of the Burn In tool's file list: its title, a hint on filling the empty list that
// shows as much of itself as the width allows, and the button that adds files.
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

namespace tavlen {

class BurnInFileListHeader : public QWidget {
    Q_OBJECT
public:
    BurnInFileListHeader(bool isEmpty, std::function<void()> chooseFiles, QWidget* parent = nullptr);

    void setEmpty(bool isEmpty);
    bool isEmpty() const { return isEmpty_; }

    QLabel* titleLabel() const { return title_; }
    QLabel* dropHint() const { return hint_; }
    QLabel* pairingHint() const { return pairing_; }
    QPushButton* addFilesButton() const { return add_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    // Of the two sentences, as many as fit beside the title and the button.
    void fitHint();

    bool isEmpty_ = false;
    std::function<void()> chooseFiles_;
    QLabel* title_ = nullptr;
    QLabel* hint_ = nullptr;
    QLabel* pairing_ = nullptr;
    QPushButton* add_ = nullptr;
};

}  // namespace tavlen
