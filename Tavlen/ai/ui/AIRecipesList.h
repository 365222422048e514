#pragma once
// The user's own editing styles in Settings: a header with Open Folder, then one row per style
// (its title, a note when it replaces a preset, Show in Folder and Delete), or a line that
// explains where styles come from when there are none. The presets themselves are never
// listed. The list makes no styles; it reloads its library each time it comes on screen.
#include "Tavlen/ai/recipes/AIRecipe.h"

#include <QPointer>
#include <QWidget>

#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace tavlen {

class AIRecipeLibrary;

class AIRecipeRow : public QWidget {
    Q_OBJECT
public:
    AIRecipeRow(const AIRecipe& recipe, AIRecipeLibrary& library, QWidget* parent = nullptr);
    const AIRecipe& recipe() const { return recipe_; }
    QLabel* titleLabel() const { return title_; }
    // The "Replaces the preset style" note; only a user's version of a preset has one.
    QLabel* replacesNote() const { return replaces_; }
    QPushButton* showButton() const { return show_; }
    QPushButton* deleteButton() const { return delete_; }
    void retranslate();

private:
    AIRecipe recipe_;
    QPointer<AIRecipeLibrary> library_;
    QLabel* title_;
    QLabel* replaces_ = nullptr;
    QPushButton *show_, *delete_;
};

class AIRecipesList : public QWidget {
    Q_OBJECT
public:
    explicit AIRecipesList(AIRecipeLibrary& library, QWidget* parent = nullptr);
    QLabel* header() const { return header_; }
    QPushButton* openFolderButton() const { return openFolder_; }
    QLabel* emptyText() const { return empty_; }
    const std::vector<AIRecipeRow*>& rows() const { return rows_; }

protected:
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void rebuild();
    void retranslate();

    QPointer<AIRecipeLibrary> library_;
    QLabel* header_;
    QPushButton* openFolder_;
    QLabel* empty_;
    QVBoxLayout* rowsLayout_;
    std::vector<AIRecipeRow*> rows_;
};

}  // namespace tavlen
