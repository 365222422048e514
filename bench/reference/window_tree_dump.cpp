// bench_window_tree_dump FILE: starts the application as orvik does, and once its main window
// has painted (it quits then, ORVIK_QUIT_AFTER_MS=0) writes that window's widget tree to FILE in
// the form bench/reference/WidgetTreeFile.h tells, for the start-up benchmark's reference to
// rebuild from plain Qt widgets. It runs under the benchmark's own display and folders.
#include "Tavlen/app/TavlenApp.h"
#include "bench/reference/WidgetTreeFile.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QWidgetAction>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Hooks into an application that another function creates and runs, and turns the widgets still
// alive when it quits into one flat list of records. main sets the output path and runs the
// application; a start-up hook has writeTree called on aboutToQuit. There walk numbers the widgets
// from the window down, with describe filling in each record, and addActions makes a second pass
// that refers to those numbers. The two globals are the only link between main and writeTree,
// which Qt calls without arguments: one carries the path in, the other the success back.
QString gOut;
bool gWritten = false;

// Compares the text, not the pointers, and wants the whole name: a subclass counts only if it is
// listed itself.
bool isKnown(const char* name) {
    for (const char* known : benchtree::kClasses)
        if (std::strcmp(name, known) == 0) return true;
    return false;
}

// Climbs from the object's own class towards QObject and stops at the first listed name, so the
// nearest listed base wins. An application's own subclass of a listed class is written as that
// class; a widget with no listed ancestor becomes a plain QWidget.
QString publicClass(const QObject* o) {
    for (const QMetaObject* m = o->metaObject(); m; m = m->superClass())
        if (isKnown(m->className())) return QString::fromLatin1(m->className());
    return "QWidget";
}

// Whether the widget is one its Qt parent makes by itself, so that a plain Qt widget of the
// parent's class has it too.
bool madeByParent(QWidget* w, QWidget* parent, bool parentMade) {
    // Qt gives many of its inner widgets names with this prefix, a scroll area's viewport among
    // them.
    if (w->objectName().startsWith("qt_")) return true;
    // A class of Qt's own that is no public one (a toolbar's separator, a line edit's button).
    const char* own = w->metaObject()->className();
    // A name with "::" is a class in a namespace, so it does not count as Qt's own even if it
    // begins with Q.
    if (own[0] == 'Q' && !std::strstr(own, "::") && !isKnown(own)) return true;
    // Whatever sits directly in one of these counts as their own part, whichever class it has.
    if (qobject_cast<QComboBox*>(parent) || qobject_cast<QAbstractSpinBox*>(parent) || qobject_cast<QLineEdit*>(parent))
        return true;
    // A header is a direct child of its view but of a listed kind, so only comparing it with the
    // view's own pointers tells it from content.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(parent)) {
        if (w == area->viewport()) return true;
        if (auto* tree = qobject_cast<QTreeView*>(parent); tree && w == tree->header()) return true;
        if (auto* table = qobject_cast<QTableView*>(parent);
            table && (w == table->horizontalHeader() || w == table->verticalHeader()))
            return true;
    }
    // Qt puts each scroll bar in a small container inside the area, so the area is the bar's
    // grandparent, not its parent.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(parent ? parent->parentWidget() : nullptr))
        if (w == area->horizontalScrollBar() || w == area->verticalScrollBar()) return true;
    if (qobject_cast<QSplitter*>(parent) && qobject_cast<QSplitterHandle*>(w)) return true;
    // A toolbar makes the button for a plain action itself, but the widget of a QWidgetAction was
    // handed to it and has to be described as content. The answer is final here, before the
    // parent's own state is looked at.
    if (auto* bar = qobject_cast<QToolBar*>(parent))
        for (QAction* a : bar->actions())
            if (bar->widgetForAction(a) == w) return !qobject_cast<QWidgetAction*>(a);
    // Being made passes down: the children of a made widget are made too, unless that widget is a
    // viewport.
    if (parentMade) {
        // What a viewport holds is the scroll area's content, not part of the area.
        auto* area = qobject_cast<QAbstractScrollArea*>(parent->parentWidget());
        return !(area && parent == area->viewport());
    }
    return false;
}

// A theme's icon by its name; one the application draws, as the picture it draws at `size`
// (its pixels, so that reading it back asks no image plug-in).
QString iconName(const QIcon& icon, QSize size = QSize(16, 16)) {
    // An empty text stands for no icon, which keeps it apart from a drawn one.
    if (icon.isNull()) return {};
    if (!icon.name().isEmpty()) return icon.name();
    // The fixed format has four bytes a pixel and so no padding at the end of a row: a 16x16
    // picture is 1024 bytes. The picture's own width and height are written, since an icon may
    // give another size than the one asked for.
    const QImage picture = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QByteArray pixels(reinterpret_cast<const char*>(picture.constBits()), picture.sizeInBytes());
    return QString("argb:%1:%2:").arg(picture.width()).arg(picture.height()) +
           QString::fromLatin1(qCompress(pixels).toBase64());
}

// Colours go group by group, and by role within each group, with no names: the place in the list
// is the key, group * NColorRoles + role. A reader has to count the roles the same way. Only plain
// colours survive, no textures or gradients.
QString paletteText(const QPalette& palette) {
    QStringList colours;
    for (int group = 0; group < QPalette::NColorGroups; ++group)
        for (int role = 0; role < QPalette::NColorRoles; ++role)
            colours << palette.color(QPalette::ColorGroup(group), QPalette::ColorRole(role)).name(QColor::HexArgb);
    return colours.join(',');
}

// Takes the first column of the rows directly under the view's root, 500 at most: a tree gives its
// top level without the children, a table its first column. A view without a model gives an empty
// list.
QStringList modelTexts(QAbstractItemView* view) {
    QStringList texts;
    if (QAbstractItemModel* model = view->model()) {
        const int rows = std::min(model->rowCount(view->rootIndex()), 500);
        for (int r = 0; r < rows; ++r) texts << model->index(r, 0, view->rootIndex()).data().toString();
    }
    return texts;
}

// Fills everything but the class, parent, place and state flags, which walk has already set; that
// is why flags are appended to here and not assigned. Many keys are written only where the value
// differs from Qt's usual one, so a missing key means the default.
void describe(QWidget* w, benchtree::Widget& d, QStringList& items) {
    QHash<QString, QString> extra;
    d.name = w->objectName();
    d.toolTip = w->toolTip();
    d.styleSheet = w->styleSheet();
    // The attribute is set only where a font was given to this widget itself. An inherited font is
    // left out, so that it can be inherited again; the palette below follows the same rule.
    if (w->testAttribute(Qt::WA_SetFont)) d.font = w->font().toString();
    if (w->testAttribute(Qt::WA_SetPalette)) extra["palette"] = paletteText(w->palette());
    if (w->autoFillBackground()) extra["fill"] = "1";
    const QSizePolicy policy = w->sizePolicy();
    extra["hp"] = QString::number(policy.horizontalPolicy());
    extra["vp"] = QString::number(policy.verticalPolicy());
    // Only limits that someone set are written: a widget fixed to a width of 200 gives minw and
    // maxw of 200, and no minh or maxh if its height is free.
    const QSize least = w->minimumSize(), most = w->maximumSize();
    if (least.width() > 0) extra["minw"] = QString::number(least.width());
    if (least.height() > 0) extra["minh"] = QString::number(least.height());
    if (most.width() < QWIDGETSIZE_MAX) extra["maxw"] = QString::number(most.width());
    if (most.height() < QWIDGETSIZE_MAX) extra["maxh"] = QString::number(most.height());
    // Stands only until a branch below assigns the text: a menu is a window too, and its title
    // replaces this.
    if (w->isWindow()) d.text = w->windowTitle();
    // Both spin boxes say the same of themselves, each in its own number type.
    const auto spinBox = [&](const auto& spin) {
        // The record has no fields for these, so the text carries the suffix and the placeholder
        // the prefix.
        d.text = spin.suffix();
        d.placeholder = spin.prefix();
        extra["min"] = QString::number(spin.minimum());
        extra["max"] = QString::number(spin.maximum());
        extra["value"] = QString::number(spin.value());
    };
    // Stands outside the chain below because labels, splitters, stacks and scroll areas are frames
    // as well and need both sets of keys.
    if (auto* frame = qobject_cast<QFrame*>(w)) {
        extra["frame"] = QString::number(frame->frameStyle());
        if (frame->lineWidth() != 1) extra["line"] = QString::number(frame->lineWidth());
    }
    if (auto* label = qobject_cast<QLabel*>(w)) {
        d.text = label->text();
        extra["align"] = QString::number(label->alignment().toInt());
        if (label->wordWrap()) extra["wrap"] = "1";
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        d.text = button->text();
        d.icon = iconName(button->icon(), button->iconSize());
        if (button->isCheckable()) d.flags += 'c';
        if (button->isChecked()) d.flags += 'k';
        if (!button->icon().isNull()) {
            extra["iconw"] = QString::number(button->iconSize().width());
            extra["iconh"] = QString::number(button->iconSize().height());
        }
        if (auto* tool = qobject_cast<QToolButton*>(w)) {
            extra["style"] = QString::number(tool->toolButtonStyle());
            extra["popup"] = QString::number(tool->popupMode());
            if (tool->autoRaise()) extra["raise"] = "1";
            if (tool->menu()) extra["menu"] = "1";
        }
        if (auto* push = qobject_cast<QPushButton*>(w); push && push->isFlat()) extra["flat"] = "1";
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        d.text = edit->text();
        d.placeholder = edit->placeholderText();
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
        extra["current"] = QString::number(combo->currentIndex());
        if (combo->isEditable()) {
            extra["editable"] = "1";
            // The placeholder belongs to the inner line edit, which counts as made by the box, so
            // the box's own record carries it.
            if (combo->lineEdit()) d.placeholder = combo->lineEdit()->placeholderText();
        }
    } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
        spinBox(*spin);
    } else if (auto* dspin = qobject_cast<QDoubleSpinBox*>(w)) {
        spinBox(*dspin);
        extra["decimals"] = QString::number(dspin->decimals());
    } else if (auto* slider = qobject_cast<QAbstractSlider*>(w)) {
        // Scroll bars come through here too, being abstract sliders like QSlider.
        extra["orientation"] = QString::number(slider->orientation());
        extra["min"] = QString::number(slider->minimum());
        extra["max"] = QString::number(slider->maximum());
        extra["value"] = QString::number(slider->value());
    } else if (auto* progress = qobject_cast<QProgressBar*>(w)) {
        d.text = progress->format();
        extra["min"] = QString::number(progress->minimum());
        extra["max"] = QString::number(progress->maximum());
        extra["value"] = QString::number(progress->value());
        if (!progress->isTextVisible()) extra["notext"] = "1";
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
        d.text = group->title();
    } else if (auto* menu = qobject_cast<QMenu*>(w)) {
        d.text = menu->title();
        d.icon = iconName(menu->icon());
    } else if (auto* tabs = qobject_cast<QTabWidget*>(w)) {
        for (int i = 0; i < tabs->count(); ++i) items << tabs->tabText(i);
        extra["current"] = QString::number(tabs->currentIndex());
    } else if (auto* tabBar = qobject_cast<QTabBar*>(w)) {
        for (int i = 0; i < tabBar->count(); ++i) items << tabBar->tabText(i);
        extra["current"] = QString::number(tabBar->currentIndex());
    } else if (auto* stack = qobject_cast<QStackedWidget*>(w)) {
        extra["current"] = QString::number(stack->currentIndex());
    } else if (auto* splitter = qobject_cast<QSplitter*>(w)) {
        extra["orientation"] = QString::number(splitter->orientation());
        extra["handle"] = QString::number(splitter->handleWidth());
        if (!splitter->childrenCollapsible()) extra["fixed"] = "1";
    } else if (auto* bar = qobject_cast<QToolBar*>(w)) {
        extra["iconw"] = QString::number(bar->iconSize().width());
        extra["iconh"] = QString::number(bar->iconSize().height());
        extra["style"] = QString::number(bar->toolButtonStyle());
        if (!bar->isMovable()) extra["fixed"] = "1";
        if (auto* window = qobject_cast<QMainWindow*>(bar->parentWidget()))
            extra["area"] = QString::number(window->toolBarArea(bar));
    }
    // A new chain, since a scroll area has these keys besides its frame's. Within it the order
    // matters: QListWidget is also a QAbstractItemView and has to be asked first.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
        extra["hpolicy"] = QString::number(area->horizontalScrollBarPolicy());
        extra["vpolicy"] = QString::number(area->verticalScrollBarPolicy());
        if (auto* scroll = qobject_cast<QScrollArea*>(w); scroll && scroll->widgetResizable()) extra["resizable"] = "1";
        if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
            // Cut at 4000 characters, which bounds the record of a long document.
            d.text = plain->toPlainText().left(4000);
            d.placeholder = plain->placeholderText();
        } else if (auto* rich = qobject_cast<QTextEdit*>(w)) {
            d.text = rich->toPlainText().left(4000);
            d.placeholder = rich->placeholderText();
        } else if (auto* list = qobject_cast<QListWidget*>(w)) {
            for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
        } else if (auto* view = qobject_cast<QAbstractItemView*>(w)) {
            items = modelTexts(view);
            if (auto* tree = qobject_cast<QTreeView*>(w)) {
                if (tree->isHeaderHidden()) extra["noheader"] = "1";
                if (!tree->rootIsDecorated()) extra["flat"] = "1";
            }
        }
    }
    // The main window has no parent widget; the cast of null gives null and the test fails.
    if (auto* window = qobject_cast<QMainWindow*>(w->parentWidget()); window && window->centralWidget() == w)
        extra["central"] = "1";
    // Pages and panes keep their parent's order, which their creation order need not be.
    if (auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget())) extra["page"] = QString::number(stack->indexOf(w));
    if (auto* splitter = qobject_cast<QSplitter*>(w->parentWidget())) extra["page"] = QString::number(splitter->indexOf(w));
    d.extra = benchtree::extraText(extra);
}

// Goes depth first, and a widget's number is its place in tree.widgets: the window is 0, its first
// child 1, that child's first child 2. A parent thus always stands before its children, and a
// reader can build in file order.
void walk(QWidget* w, int parent, bool parentMade, benchtree::Tree& tree, QHash<QObject*, int>& index) {
    const int me = int(tree.widgets.size());
    index.insert(w, me);
    benchtree::Widget d;
    d.parent = parent;
    // The window's own class is not looked up; the root is a QMainWindow by definition.
    d.className = me == 0 ? "QMainWindow" : publicClass(w);
    const bool made = me > 0 && madeByParent(w, w->parentWidget(), parentMade);
    // The window itself is closed by the time the quit is announced.
    if (me > 0 && w->isHidden()) d.flags += 'h';
    // Marked only where the disabling starts: a disabled group box with three buttons gives one
    // flag, on the box, as Qt passes the state down. The test for 0 comes first because the window
    // has no parent to ask.
    if (!w->isEnabled() && (me == 0 || w->parentWidget()->isEnabled())) d.flags += 'd';
    if (made) d.flags += 'n';
    const QRect g = w->geometry();
    d.x = g.x();
    d.y = g.y();
    d.width = g.width();
    d.height = g.height();
    QStringList items;
    describe(w, d, items);
    // The record and its items are appended together and before the children are visited;
    // otherwise the two lists and the numbers would drift apart.
    tree.widgets.append(d);
    tree.items.push_back(items);
    // Menus and dialogs that are children of a widget are walked as well; layouts, actions and
    // other plain objects are passed over.
    for (QObject* child : w->children())
        if (child->isWidgetType()) walk(static_cast<QWidget*>(child), me, made, tree, index);
}

// Needs the finished index: an action may point to a menu numbered after the widget that holds it.
void addActions(QWidget* w, const QHash<QObject*, int>& index, benchtree::Tree& tree) {
    auto* bar = qobject_cast<QToolBar*>(w);
    // An action shown in several widgets, say a menu and a toolbar, is written once for each.
    for (QAction* a : w->actions()) {
        benchtree::Action d;
        d.widget = index.value(w);
        d.text = a->text();
        d.shortcuts = QKeySequence::listToString(a->shortcuts(), QKeySequence::PortableText);
        d.icon = iconName(a->icon());
        // Qt derives a missing tip from the text, so one that equals the text without its mnemonic
        // is left out: "&Open" with the tip "Open" writes none, with "Open a file" it does.
        if (a->toolTip() != QString(a->text()).remove('&')) d.toolTip = a->toolTip();
        if (a->isSeparator()) d.flags += 's';
        if (a->isCheckable()) d.flags += 'c';
        if (a->isChecked()) d.flags += 'k';
        if (!a->isEnabled()) d.flags += 'd';
        if (!a->isVisible()) d.flags += 'h';
        // -1 means that the menu was not met in the walk.
        if (a->menu()) d.target = index.value(a->menu(), -1);
        else if (bar && qobject_cast<QWidgetAction*>(a)) d.target = index.value(bar->widgetForAction(a), -1);
        tree.actions.append(d);
    }
}

void writeTree() {
    if (gWritten) return;
    QMainWindow* window = nullptr;
    // Closing the window only hid it, so it is still among the top-level widgets and can be found
    // by its object name.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == "main") window = qobject_cast<QMainWindow*>(w);
    if (!window) return;
    benchtree::Tree tree;
    tree.appStyleSheet = qApp->styleSheet();
    tree.appFont = QApplication::font().toString();
    tree.appPalette = paletteText(QApplication::palette());
    tree.iconTheme = QIcon::themeName();
    tree.fallbackIconTheme = QIcon::fallbackThemeName();
    tree.iconThemePaths = QIcon::themeSearchPaths();
    QHash<QObject*, int> index;
    walk(window, -1, false, tree, index);
    // Turns the hash round into a list by number, since a QHash has no fixed order: the widget
    // numbered 3 lands in ordered[3]. This keeps the actions in the order of their widgets.
    QList<QWidget*> ordered(tree.widgets.size());
    for (auto it = index.begin(); it != index.end(); ++it) ordered[it.value()] = static_cast<QWidget*>(it.key());
    for (QWidget* w : ordered) addActions(w, index, tree);
    // QSaveFile writes to a temporary file and puts it in place on commit, so a failed run leaves
    // an earlier FILE as it was.
    QSaveFile file(gOut);
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(benchtree::written(tree));
    // commit also fails if a write before it did, so the flag stands only for a complete file.
    gWritten = file.commit();
}

// Qt runs this when the application object is constructed, which happens inside runTavlenApp where
// main cannot reach. At aboutToQuit the event loop is ending but the widgets have not been
// destroyed yet.
void followQuit() { QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, writeTree); }
Q_COREAPP_STARTUP_FUNCTION(followQuit)

}  // namespace

// Returns 2 for wrong usage, 1 when no tree was written, and otherwise the application's own code.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_window_tree_dump FILE\n");
        return 2;
    }
    // Has to be set before the application runs, as writeTree reads it during the quit.
    gOut = QString::fromLocal8Bit(argv[1]);
    ::setenv("ORVIK_QUIT_AFTER_MS", "0", 1);
    // The application reads its arguments as files to open: it gets none.
    char* own[] = {argv[0], nullptr};
    const int rc = tavlen::runTavlenApp(1, own);
    // Comes before the application's own code: a run that ended well but wrote nothing is still a
    // failure to the caller.
    if (!gWritten) {
        std::fprintf(stderr, "bench_window_tree_dump: no main window was written to %s\n", argv[1]);
        return 1;
    }
    return rc;
}
