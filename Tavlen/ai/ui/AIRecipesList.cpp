/*
 * Shows the user's own editing styles and keeps the rows in step with the recipe library. A button
 * or a show event asks the library to act or reload; its userRecipesChanged signal then reaches
 * rebuild, which compares the library's recipes with the rows on screen and makes new rows only on
 * a difference. Both widgets hold the library through a QPointer and check it before use, so the
 * library may be destroyed first. Button captions and notes are set in retranslate, which each
 * constructor calls last.
 */
#include "Tavlen/ai/ui/AIRecipesList.h"
#include "platform/text/LinuxWords.h"

#include "Tavlen/ai/recipes/AIRecipeLibrary.h"
#include "Tavlen/editor/widgets/ElidedLabel.h"
#include "Tavlen/media/perf/PerfCounters.h"
#include "Tavlen/editor/widgets/UIText.h"
#include "Tavlen/media/tooltips/InstantHelp.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace tavlen {

namespace {

// Works on a copy, so the widget's font stays as it is until the caller sets the result: 13 pt
// with a factor of 0.9 gives 11.7 pt.
QFont scaledFont(QFont font, double factor) {
    font.setPointSizeF(font.pointSizeF() * factor);
    return font;
}

// A palette role rather than a fixed colour, so the text follows a change of theme.
void secondaryText(QLabel* label) { label->setForegroundRole(QPalette::PlaceholderText); }

// The button has no caption yet; its owner's retranslate sets it. With Tab focus only, a click
// does not take the keyboard focus from another widget.
QPushButton* smallRecipeButton(QWidget* parent, const char* name) {
    auto* b = new QPushButton(parent);
    b->setObjectName(name);
    b->setAttribute(Qt::WA_MacSmallSize);
    b->setFont(scaledFont(b->font(), 0.9));
    b->setFocusPolicy(Qt::TabFocus);
    return b;
}

}  // namespace

AIRecipeRow::AIRecipeRow(const AIRecipe& recipe, AIRecipeLibrary& library, QWidget* parent)
    : QWidget(parent), recipe_(recipe), library_(&library) {
    setObjectName(QString::fromStdString("ai-recipe-" + recipe.id));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(6);
    // One line, cut off at its end when the row is too narrow for it.
    auto* title = new ElidedLabel(this, Qt::ElideRight);
    // Ignoring the title's own width hint, along with the stretch of 1 below, keeps a long title
    // from widening the row; it gets what the other widgets leave.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    title->setMinimumTextWidth(0);
    title->setShowsFullTextAsToolTip(false);
    title->setObjectName("ai-recipe-title");
    title->setFont(scaledFont(title->font(), 0.92));
    title->setFullText(QString::fromStdString(recipe.title));
    title_ = title;
    row->addWidget(title_, 1);
    // Other sources leave replaces_ null, which retranslate has to check.
    if (recipe.source == AIRecipe::Source::customized) {
        replaces_ = new QLabel(this);
        replaces_->setObjectName("ai-recipe-replaces");
        replaces_->setFont(scaledFont(replaces_->font(), 0.82));
        secondaryText(replaces_);
        row->addWidget(replaces_);
    }
    row->addSpacing(8);
    show_ = smallRecipeButton(this, "ai-recipe-show");
    delete_ = smallRecipeButton(this, "ai-recipe-delete");
    instantHelp(show_, platform::text::finderWords("Open this style's file in Finder; any text editor can change it"));
    instantHelp(delete_, std::string("Move this style to the Trash"));
    row->addWidget(show_);
    row->addWidget(delete_);
    connect(show_, &QPushButton::clicked, this, [this] {
        if (library_) library_->showInFinder(recipe_);
    });
    connect(delete_, &QPushButton::clicked, this, [this] {
        if (!library_) return;
        // A file already gone or a Trash that refuses leaves nothing to tell: the reload shows
        // what is there.
        try {
            library_->store().moveToTrash(recipe_);
        } catch (const std::exception&) {
        }
        library_->reload();  // may delete this row
    });
    // Has to follow the making of show_ and delete_, which retranslate uses without a check.
    retranslate();
}

void AIRecipeRow::retranslate() {
    PerfCounters::countBody("AIRecipeRow");
    if (replaces_) replaces_->setText(uiText("Replaces the preset style"));
    show_->setText(uiText(platform::text::finderWords("Show in Finder")));
    delete_->setText(uiText("Delete"));
}

AIRecipesList::AIRecipesList(AIRecipeLibrary& library, QWidget* parent) : QWidget(parent), library_(&library) {
    setObjectName("ai-recipes-list");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto* headerRow = new QHBoxLayout;
    headerRow->setSpacing(6);
    header_ = new QLabel(this);
    header_->setObjectName("ai-recipes-header");
    header_->setFont(scaledFont(header_->font(), 0.92));
    secondaryText(header_);
    headerRow->addWidget(header_, 0, Qt::AlignVCenter);
    headerRow->addStretch(1);
    headerRow->addSpacing(8);
    openFolder_ = smallRecipeButton(this, "ai-recipes-open-folder");
    instantHelp(openFolder_, platform::text::finderWords("Show the folder with your own editing styles in Finder"));
    connect(openFolder_, &QPushButton::clicked, this, [this] {
        if (library_) library_->openFolder();
    });
    headerRow->addWidget(openFolder_, 0, Qt::AlignVCenter);
    column->addLayout(headerRow);

    empty_ = new QLabel(this);
    empty_->setObjectName("ai-recipes-empty");
    empty_->setWordWrap(true);
    empty_->setFont(scaledFont(empty_->font(), 0.92));
    empty_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    secondaryText(empty_);
    column->addWidget(empty_);
    rowsLayout_ = new QVBoxLayout;
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(4);
    column->addLayout(rowsLayout_);

    connect(&library, &AIRecipeLibrary::userRecipesChanged, this, &AIRecipesList::rebuild);
    // Comes last because it ends in rebuild, which needs empty_ and rowsLayout_; this also makes
    // the first rows from what the library already holds.
    retranslate();
}

void AIRecipesList::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (library_) library_->reload();
}

void AIRecipesList::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LocaleChange) retranslate();
}

void AIRecipesList::retranslate() {
    header_->setText(uiText("Editing styles"));
    openFolder_->setText(uiText("Open Folder"));
    empty_->setText(uiText("When AI edits a whole video it follows one of Orvik's preset editing styles (promo, "
                           "cinematic opening, sci-fi, documentary, vlog). Ask it to save a style you like as your "
                           "own and it shows up here."));
    // Rows that rebuild keeps would stay in the old language, so they are retranslated here; new
    // rows translate themselves when made.
    for (AIRecipeRow* row : rows_) row->retranslate();
    rebuild();
}

void AIRecipesList::rebuild() {
    PerfCounters::countBody("AIRecipesList");
    const std::vector<AIRecipe> wanted = library_ ? library_->userRecipes() : std::vector<AIRecipe>{};
    // This form of std::equal also compares lengths, and order counts: recipes A, B differ from a
    // row for A alone and from rows B, A. Equal lists keep their row widgets.
    const bool same = std::equal(wanted.begin(), wanted.end(), rows_.begin(), rows_.end(),
                                 [](const AIRecipe& r, const AIRecipeRow* row) { return row->recipe() == r; });
    if (!same) {
        // A row's own Delete ends in this rebuild: rows go once control is back in the loop.
        for (AIRecipeRow* row : rows_) {
            // Until the event loop deletes it, the old row is still a child of this list, so it
            // leaves the layout and is hidden to keep it from showing beside the new ones.
            rowsLayout_->removeWidget(row);
            row->hide();
            row->deleteLater();
        }
        rows_.clear();
        for (const AIRecipe& recipe : wanted) {
            // A null library gives an empty wanted, so this dereference is reached only while the
            // library lives.
            auto* row = new AIRecipeRow(recipe, *library_, this);
            rowsLayout_->addWidget(row);
            rows_.push_back(row);
        }
    }
    // Runs even when nothing changed, as a first call without recipes compares two empty lists as
    // equal.
    empty_->setVisible(rows_.empty());
}

}  // namespace tavlen
