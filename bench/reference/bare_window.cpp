// The start-up benchmark's reference: a bare Qt widgets program that builds the widget tree a
// file tells (bench/reference/WidgetTreeFile.h, the application's main window as it first
// painted) from plain Qt classes, with the same geometry, texts, icons, palettes, menus and
// actions, shows it and quits after its first paint. It links Qt Widgets alone, so that it loads
// what any Qt widgets program with these widgets loads and nothing of the application's.
//
// bench_bare_window TREE [COUNT]: with COUNT it also writes there how many widgets its window
// held when it first painted.
#include "WidgetTreeFile.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QFontComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QWidgetAction>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <utility>

namespace {

using benchtree::Widget;

// Looks the class name up by exact match in a table of constructors and gives the new widget to
// parent. A name the table lacks, such as QWidget itself or QSplitterHandle, falls through to a
// plain QWidget, so the result is never null. A class added to kClasses in WidgetTreeFile.h needs
// a row here too, or it is rebuilt as a bare QWidget.
QWidget* make(const QString& c, QWidget* parent) {
    // Static, so the function objects are built on the first call and reused for every later
    // widget.
    static const std::pair<const char*, std::function<QWidget*(QWidget*)>> makers[] = {
        {"QMainWindow", [](QWidget* p) { return new QMainWindow(p); }},
        {"QMenuBar", [](QWidget* p) { return new QMenuBar(p); }},
        {"QMenu", [](QWidget* p) { return new QMenu(p); }},
        {"QToolBar", [](QWidget* p) { return new QToolBar(p); }},
        {"QStatusBar", [](QWidget* p) { return new QStatusBar(p); }},
        {"QSplitter", [](QWidget* p) { return new QSplitter(p); }},
        {"QStackedWidget", [](QWidget* p) { return new QStackedWidget(p); }},
        {"QTabWidget", [](QWidget* p) { return new QTabWidget(p); }},
        {"QTabBar", [](QWidget* p) { return new QTabBar(p); }},
        {"QScrollArea", [](QWidget* p) { return new QScrollArea(p); }},
        {"QTreeWidget", [](QWidget* p) { return new QTreeWidget(p); }},
        {"QTreeView", [](QWidget* p) { return new QTreeView(p); }},
        {"QListWidget", [](QWidget* p) { return new QListWidget(p); }},
        {"QListView", [](QWidget* p) { return new QListView(p); }},
        {"QTableWidget", [](QWidget* p) { return new QTableWidget(p); }},
        {"QTableView", [](QWidget* p) { return new QTableView(p); }},
        {"QHeaderView", [](QWidget* p) { return new QHeaderView(Qt::Horizontal, p); }},
        {"QPlainTextEdit", [](QWidget* p) { return new QPlainTextEdit(p); }},
        {"QTextBrowser", [](QWidget* p) { return new QTextBrowser(p); }},
        {"QTextEdit", [](QWidget* p) { return new QTextEdit(p); }},
        {"QAbstractScrollArea", [](QWidget* p) { return new QAbstractScrollArea(p); }},
        {"QFontComboBox", [](QWidget* p) { return new QFontComboBox(p); }},
        {"QComboBox", [](QWidget* p) { return new QComboBox(p); }},
        {"QDoubleSpinBox", [](QWidget* p) { return new QDoubleSpinBox(p); }},
        {"QSpinBox", [](QWidget* p) { return new QSpinBox(p); }},
        {"QLineEdit", [](QWidget* p) { return new QLineEdit(p); }},
        {"QCheckBox", [](QWidget* p) { return new QCheckBox(p); }},
        {"QRadioButton", [](QWidget* p) { return new QRadioButton(p); }},
        {"QToolButton", [](QWidget* p) { return new QToolButton(p); }},
        {"QPushButton", [](QWidget* p) { return new QPushButton(p); }},
        {"QScrollBar", [](QWidget* p) { return new QScrollBar(p); }},
        {"QSlider", [](QWidget* p) { return new QSlider(p); }},
        {"QProgressBar", [](QWidget* p) { return new QProgressBar(p); }},
        {"QGroupBox", [](QWidget* p) { return new QGroupBox(p); }},
        {"QLabel", [](QWidget* p) { return new QLabel(p); }},
        {"QFrame", [](QWidget* p) { return new QFrame(p); }},
    };
    for (const auto& [name, maker] : makers)
        if (c == QLatin1String(name)) return maker(parent);
    return new QWidget(parent);
}

// Turns an icon field back into an icon: empty gives a null icon, a plain name is looked up in the
// current icon theme, and an "argb:" field carries its own pixels. The theme lookup relies on main
// having set the theme paths and names before build runs.
QIcon iconOf(const QString& name) {
    if (name.isEmpty()) return {};
    if (!name.startsWith("argb:")) return QIcon::fromTheme(name);
    // "argb:16:16:DATA" splits into exactly four parts, since base64 text holds no colon.
    const QStringList parts = name.split(':');
    if (parts.size() != 4) return {};
    const int width = parts[1].toInt(), height = parts[2].toInt();
    const QByteArray pixels = qUncompress(QByteArray::fromBase64(parts[3].toLatin1()));
    // The pixels must fill the picture exactly, four bytes each: 16 by 16 needs 1024 bytes. QImage
    // reads the buffer without knowing its length, so a shorter one would be read past its end.
    // The product is taken in qsizetype so that large sizes do not overflow an int.
    if (width <= 0 || height <= 0 || pixels.size() != qsizetype(width) * height * 4) return {};
    // A copy: an image over the bytes here would outlive them in the pixmap.
    const QImage picture = QImage(reinterpret_cast<const uchar*>(pixels.constData()), width, height, width * 4,
                                  QImage::Format_ARGB32_Premultiplied)
                               .copy();
    return QIcon(QPixmap::fromImage(picture));
}

// Reads the colours in the order they are written: all roles of the first group, then all roles of
// the next, with k running on across both loops. A list of any other length, for instance from a
// Qt with another number of roles, gives a default palette rather than colours shifted onto the
// wrong roles.
QPalette paletteOf(const QString& text) {
    QPalette palette;
    const QStringList colours = text.split(',');
    if (colours.size() != int(QPalette::NColorGroups) * int(QPalette::NColorRoles)) return palette;
    int k = 0;
    for (int group = 0; group < QPalette::NColorGroups; ++group)
        for (int role = 0; role < QPalette::NColorRoles; ++role)
            palette.setColor(QPalette::ColorGroup(group), QPalette::ColorRole(role), QColor::fromString(colours[k++]));
    return palette;
}

// Applies a record's properties to a widget that has just been made: first what any widget has,
// then the frame, then what belongs to its class. Placement, current pages and visibility are left
// to build, as they depend on parents and children. Fields are reused between classes: text is a
// label's text, a group's title or a spin box's suffix, and placeholder is a spin box's prefix.
void setUp(QWidget* w, const Widget& d, const QStringList& items) {
    if (!d.name.isEmpty()) w->setObjectName(d.name);
    if (!d.toolTip.isEmpty()) w->setToolTip(d.toolTip);
    if (!d.styleSheet.isEmpty()) w->setStyleSheet(d.styleSheet);
    if (!d.font.isEmpty()) {
        QFont font;
        // A font text that does not parse leaves the widget with the font it inherits.
        if (font.fromString(d.font)) w->setFont(font);
    }
    if (d.hasKey("palette")) w->setPalette(paletteOf(d.value("palette")));
    if (d.hasKey("fill")) w->setAutoFillBackground(true);
    if (d.hasKey("hp"))
        w->setSizePolicy(QSizePolicy::Policy(d.number("hp")), QSizePolicy::Policy(d.number("vp")));
    // One key is enough; the missing side reads as 0, which is no minimum.
    if (d.hasKey("minw") || d.hasKey("minh")) w->setMinimumSize(d.number("minw"), d.number("minh"));
    if (d.hasKey("maxw") || d.hasKey("maxh"))
        w->setMaximumSize(d.number("maxw", QWIDGETSIZE_MAX), d.number("maxh", QWIDGETSIZE_MAX));
    if (d.has('d')) w->setEnabled(false);
    // Stands apart from the chain below because labels, splitters, stacks and scroll areas are
    // frames too and need both their frame and their own properties.
    if (auto* frame = qobject_cast<QFrame*>(w); frame && d.hasKey("frame")) {
        frame->setFrameStyle(d.number("frame"));
        frame->setLineWidth(d.number("line", 1));
    }
    if (auto* label = qobject_cast<QLabel*>(w)) {
        label->setText(d.text);
        label->setAlignment(Qt::Alignment(d.number("align", Qt::AlignLeft | Qt::AlignVCenter)));
        label->setWordWrap(d.hasKey("wrap"));
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        button->setText(d.text);
        if (!d.icon.isEmpty()) button->setIcon(iconOf(d.icon));
        if (d.hasKey("iconw")) button->setIconSize(QSize(d.number("iconw"), d.number("iconh")));
        button->setCheckable(d.has('c'));
        // Comes after setCheckable, since a button that is not checkable ignores setChecked.
        button->setChecked(d.has('k'));
        if (auto* tool = qobject_cast<QToolButton*>(w)) {
            tool->setToolButtonStyle(Qt::ToolButtonStyle(d.number("style")));
            tool->setPopupMode(QToolButton::ToolButtonPopupMode(d.number("popup")));
            tool->setAutoRaise(d.hasKey("raise"));
        }
        if (auto* push = qobject_cast<QPushButton*>(w)) push->setFlat(d.hasKey("flat"));
    } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
        edit->setText(d.text);
        edit->setPlaceholderText(d.placeholder);
    } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
        // A combo box has a line edit only while it is editable, so lineEdit() would be null
        // without this order.
        if (d.hasKey("editable")) {
            combo->setEditable(true);
            combo->lineEdit()->setPlaceholderText(d.placeholder);
        }
        combo->addItems(items);
        // Set after the items, because the first item added to an empty combo box becomes current.
        // Without a "current" key the index is -1, which clears that choice.
        combo->setCurrentIndex(d.number("current", -1));
    } else if (auto* spin = qobject_cast<QSpinBox*>(w)) {
        // The range goes before the value, which is clamped to it: with the default range of 0 to
        // 99, a value of 240 set first would become 99 and stay there after the range grew to 500.
        spin->setRange(d.number("min"), d.number("max"));
        spin->setValue(d.number("value"));
        spin->setSuffix(d.text);
        spin->setPrefix(d.placeholder);
    } else if (auto* dspin = qobject_cast<QDoubleSpinBox*>(w)) {
        // Decimals come first because the range and the value are rounded to them. The numbers are
        // read as text through value(), as number() parses whole numbers and would fall back to 0
        // on "0.5".
        dspin->setDecimals(d.number("decimals", 2));
        dspin->setRange(d.value("min").toDouble(), d.value("max").toDouble());
        dspin->setValue(d.value("value").toDouble());
        dspin->setSuffix(d.text);
        dspin->setPrefix(d.placeholder);
    } else if (auto* slider = qobject_cast<QAbstractSlider*>(w)) {
        // Covers sliders and scroll bars. The orientation has to be set, since both are vertical
        // when made with just a parent.
        slider->setOrientation(Qt::Orientation(d.number("orientation", Qt::Horizontal)));
        slider->setRange(d.number("min"), d.number("max"));
        slider->setValue(d.number("value"));
    } else if (auto* progress = qobject_cast<QProgressBar*>(w)) {
        progress->setRange(d.number("min"), d.number("max"));
        progress->setValue(d.number("value"));
        progress->setFormat(d.text);
        progress->setTextVisible(!d.hasKey("notext"));
    } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
        group->setTitle(d.text);
    } else if (auto* menu = qobject_cast<QMenu*>(w)) {
        menu->setTitle(d.text);
        if (!d.icon.isEmpty()) menu->setIcon(iconOf(d.icon));
    } else if (auto* tabBar = qobject_cast<QTabBar*>(w)) {
        for (const QString& tab : items) tabBar->addTab(tab);
        tabBar->setCurrentIndex(d.number("current"));
    } else if (auto* splitter = qobject_cast<QSplitter*>(w)) {
        splitter->setOrientation(Qt::Orientation(d.number("orientation", Qt::Horizontal)));
        splitter->setHandleWidth(d.number("handle", splitter->handleWidth()));
        // The key "fixed" means panes that cannot be collapsed here, and a bar that cannot be
        // moved or floated for a toolbar below.
        splitter->setChildrenCollapsible(!d.hasKey("fixed"));
    } else if (auto* bar = qobject_cast<QToolBar*>(w)) {
        bar->setIconSize(QSize(d.number("iconw", 16), d.number("iconh", 16)));
        bar->setToolButtonStyle(Qt::ToolButtonStyle(d.number("style")));
        if (d.hasKey("fixed")) {
            bar->setMovable(false);
            bar->setFloatable(false);
        }
    }
    // A second chain, for the scrolling classes, none of which matches a branch of the first.
    // Within it the item widgets are tested before the general item view, from which they derive.
    if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarPolicy(d.number("hpolicy")));
        area->setVerticalScrollBarPolicy(Qt::ScrollBarPolicy(d.number("vpolicy")));
        if (auto* scroll = qobject_cast<QScrollArea*>(w)) scroll->setWidgetResizable(d.hasKey("resizable"));
        if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
            plain->setPlainText(d.text);
            plain->setPlaceholderText(d.placeholder);
        } else if (auto* rich = qobject_cast<QTextEdit*>(w)) {
            rich->setPlainText(d.text);
            rich->setPlaceholderText(d.placeholder);
        } else if (auto* list = qobject_cast<QListWidget*>(w)) {
            list->addItems(items);
        } else if (auto* treeWidget = qobject_cast<QTreeWidget*>(w)) {
            // Each item registers itself with the tree widget, which then owns it.
            for (const QString& item : items) new QTreeWidgetItem(treeWidget, QStringList{item});
        } else if (auto* view = qobject_cast<QAbstractItemView*>(w); view && !qobject_cast<QTableWidget*>(w)) {
            if (!items.isEmpty()) {
                // The model is a child of the view, so it is freed with it; setModel alone does
                // not take ownership.
                auto* model = new QStandardItemModel(view);
                for (const QString& item : items) model->appendRow(new QStandardItem(item));
                view->setModel(model);
            }
            if (auto* tree = qobject_cast<QTreeView*>(w)) {
                tree->setHeaderHidden(d.hasKey("noheader"));
                tree->setRootIsDecorated(!d.hasKey("flat"));
            }
        }
    }
}

// The widget that stands for one the dumped widget's Qt parent made by itself: the same one of
// the rebuilt parent, found by its Qt name, or none.
QWidget* counterpart(const Widget& d, QWidget* parent) {
    // The parent is null when it was itself made by Qt and had no counterpart, so a whole branch
    // of such widgets resolves to null.
    if (!parent || d.name.isEmpty()) return nullptr;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(parent); area && d.name == "qt_scrollarea_viewport")
        return area->viewport();
    // Direct children only, so that a widget of the same name deeper down is not taken for it.
    // Siblings that share a name all resolve to the first.
    return parent->findChild<QWidget*>(d.name, Qt::FindDirectChildrenOnly);
}

// Makes a plain action as a child of owner, which frees it. Being a child does not show it there:
// the caller still has to add it to the owner's actions.
QAction* actionOf(const benchtree::Action& a, QWidget* owner) {
    auto* action = new QAction(a.text, owner);
    // Portable text reads the same whatever the language of the system, unlike the native form.
    if (!a.shortcuts.isEmpty()) action->setShortcuts(QKeySequence::listFromString(a.shortcuts, QKeySequence::PortableText));
    if (!a.icon.isEmpty()) action->setIcon(iconOf(a.icon));
    if (!a.toolTip.isEmpty()) action->setToolTip(a.toolTip);
    action->setSeparator(a.has('s'));
    action->setCheckable(a.has('c'));
    action->setChecked(a.has('k'));
    return action;
}

// Builds the tree's window; null when the tree has none.
QWidget* build(const benchtree::Tree& tree) {
    // The work goes in passes over the same indices: make and place every widget, add pages and
    // panes in order, add the actions, then set sizes, current pages and visibility. Each pass
    // needs the one before it complete; an action may name any widget as its target, and a
    // splitter cannot be sized before it has its panes.
    const qsizetype n = tree.widgets.size();
    if (n == 0) return nullptr;
    // Runs parallel to tree.widgets. An entry stays null when a widget made by Qt has no
    // counterpart here, so later passes test for it.
    QList<QWidget*> made(n, nullptr);
    QList<bool> managed(n, false);  // placed and shown by its parent
    // The pages of stacks and tabs and the panes of splitters, added in their parent's order.
    std::map<QWidget*, std::vector<std::pair<int, qsizetype>>> pages;
    // Going upward by index is enough to find each parent ready, because read() accepts only a
    // parent with a smaller index.
    for (qsizetype i = 0; i < n; ++i) {
        const Widget& d = tree.widgets[i];
        if (i == 0) {
            made[0] = make(d.className, nullptr);
            setUp(made[0], d, tree.items[0]);
            made[0]->setWindowTitle(d.text);
            // Only the size is restored; where the window appears is left to the platform.
            made[0]->resize(d.width, d.height);
            continue;
        }
        // Qt has already made this one along with its parent, so making another would double it.
        // It is looked up and gets no setUp, keeping what Qt gave it.
        if (d.has('n')) {
            made[i] = counterpart(d, made[d.parent]);
            continue;
        }
        // Climbs past parents that have no counterpart to the nearest one that exists. If widget 7
        // has parent 5, which is null, and 5 has parent 2, widget 7 goes under 2. The climb ends
        // at the window at the latest, which is always made.
        int up = d.parent;
        while (up > 0 && !made[up]) up = tree.widgets[up].parent;
        QWidget* parent = made[up];
        QWidget* w = make(d.className, parent);
        made[i] = w;
        setUp(w, d, tree.items[i]);
        // Comes after setUp, so the size is held within the minimum and maximum set there.
        w->setGeometry(d.x, d.y, d.width, d.height);
        // Taken as placed by its parent until a branch below finds that it is a free child, which
        // keeps the geometry just given and needs its hidden flag applied by hand.
        managed[i] = true;
        QWidget* grandparent = parent->parentWidget();
        if (auto* window = qobject_cast<QMainWindow*>(parent); window && up == 0) {
            if (auto* bar = qobject_cast<QMenuBar*>(w)) window->setMenuBar(bar);
            else if (auto* toolBar = qobject_cast<QToolBar*>(w))
                window->addToolBar(Qt::ToolBarArea(d.number("area", Qt::TopToolBarArea)), toolBar);
            else if (auto* status = qobject_cast<QStatusBar*>(w)) window->setStatusBar(status);
            else if (d.hasKey("central")) window->setCentralWidget(w);
            else managed[i] = false;
        } else if (qobject_cast<QSplitter*>(parent) || qobject_cast<QStackedWidget*>(parent)) {
            // Held back because the records need not come in page order; the pass below sorts
            // them.
            pages[parent].push_back({d.number("page"), i});
        } else if (auto* scroll = qobject_cast<QScrollArea*>(grandparent); scroll && parent == scroll->viewport()) {
            // Its plain widgets ask for no room: the content keeps the size the application's had.
            if (scroll->widgetResizable()) w->setMinimumSize(w->minimumSize().expandedTo(QSize(d.width, d.height)));
            // The content was made as a child of the viewport, which is not enough: the scroll
            // area scrolls only the widget it is told about. Whether it is resizable is known by
            // now, since the scroll area has a smaller index and has been through setUp.
            scroll->setWidget(w);
        } else if (auto* menu = qobject_cast<QMenu*>(w)) {
            // The "menu" key on the button's own record tells that it opens this menu; a menu that
            // merely has the button as its parent is not attached.
            if (auto* button = qobject_cast<QToolButton*>(parent); button && tree.widgets[up].hasKey("menu"))
                button->setMenu(menu);
        } else if (!qobject_cast<QToolBar*>(parent)) {
            managed[i] = false;
        }
    }
    // Sorted by page number and then by index: pages 1, 0, 1 of widgets 9, 12, 14 are added as 12,
    // 9, 14.
    for (auto& [parent, held] : pages) {
        std::stable_sort(held.begin(), held.end());
        // A tab widget keeps its pages in an inner stack, so the stack's parent tells the two
        // apart. The pages must go through addTab, as adding them to the stack directly would give
        // them no tabs.
        auto* tabs = qobject_cast<QTabWidget*>(parent->parentWidget());
        int tab = 0;
        for (const auto& [page, i] : held) {
            // A splitter takes in a child as soon as it is made; adding it again moves it to the
            // end, so adding all in sorted order leaves them in that order.
            if (auto* splitter = qobject_cast<QSplitter*>(parent)) splitter->addWidget(made[i]);
            else if (tabs) {
                // Two steps up from the page, through the inner stack to the tab widget, whose
                // items are the tab titles. A page beyond the last title gets an empty one.
                const QStringList& titles = tree.items[tree.widgets[tree.widgets[i].parent].parent];
                tabs->addTab(made[i], tab < titles.size() ? titles[tab] : QString());
                ++tab;
            } else static_cast<QStackedWidget*>(parent)->addWidget(made[i]);
        }
    }
    for (const benchtree::Action& a : tree.actions) {
        QWidget* owner = made[a.widget];
        // Actions of a widget with no counterpart are dropped.
        if (!owner) continue;
        QWidget* target = a.target >= 0 ? made[a.target] : nullptr;
        QAction* action = nullptr;
        if (auto* menu = qobject_cast<QMenu*>(target)) {
            // A menu is opened by its own menuAction, so that one is added instead of a new
            // action, which would show the text and open nothing.
            action = menu->menuAction();
            action->setText(a.text);
            owner->addAction(action);
        } else if (auto* bar = qobject_cast<QToolBar*>(owner); bar && target) {
            // The toolbar wraps the widget in an action and adds it itself, so there is no
            // addAction here. From then on that action decides whether the widget shows, which is
            // why the hidden flag below is put on the action.
            action = bar->addWidget(target);
        } else {
            action = actionOf(a, owner);
            owner->addAction(action);
        }
        if (a.has('d')) action->setEnabled(false);
        if (a.has('h')) action->setVisible(false);
    }
    for (qsizetype i = 1; i < n; ++i) {
        const Widget& d = tree.widgets[i];
        QWidget* w = made[i];
        if (!w || d.has('n')) continue;
        if (auto* splitter = qobject_cast<QSplitter*>(w)) {
            // One size for each pane, in the splitter's own order, which can differ from index
            // order; hence the indexOf below. Children have larger indices, so the search starts
            // after i. Panes 300 and 900 wide in a horizontal splitter give 300, 900.
            QList<int> sizes(splitter->count(), 0);
            for (qsizetype j = i + 1; j < n; ++j) {
                const bool pane = made[j] && tree.widgets[j].parent == i && !tree.widgets[j].has('n');
                const int at = pane ? splitter->indexOf(made[j]) : -1;
                if (at >= 0)
                    sizes[at] = splitter->orientation() == Qt::Horizontal ? tree.widgets[j].width : tree.widgets[j].height;
            }
            splitter->setSizes(sizes);
        }
        // Waits until the pages are in: a stack or tab widget makes its first page current by
        // itself and ignores an index it does not have yet.
        if (auto* stack = qobject_cast<QStackedWidget*>(w)) stack->setCurrentIndex(d.number("current"));
        if (auto* tabs = qobject_cast<QTabWidget*>(w)) tabs->setCurrentIndex(d.number("current"));
        // Pages, menus and what a toolbar holds are shown or hidden by their parent.
        const bool byParent = managed[i] && !qobject_cast<QToolBar*>(w);
        // A child not hidden explicitly would appear together with the window. Toolbars and
        // splitter panes are placed by their parent, yet their being hidden is a state of their
        // own, so they are hidden here as well.
        if (d.has('h') && (!byParent || qobject_cast<QSplitter*>(made[d.parent]))) w->hide();
    }
    return made[0];
}

// Counts the window and all widgets below it at any depth, hidden ones and those Qt made itself
// included.
int widgetCount(QWidget* window) { return 1 + int(window->findChildren<QWidget*>().size()); }

// Watches the window for its first paint event, then writes the widget count if a file was given
// and ends the program. It must be installed before the window is shown, or that event could pass
// unseen.
class FirstPaint : public QObject {
public:
    explicit FirstPaint(QString countFile) : countFile_(std::move(countFile)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint && !painted_) {
            // Set at once, as more paint events can come before the quit takes effect.
            painted_ = true;
            if (!countFile_.isEmpty()) {
                QFile out(countFile_);
                if (out.open(QIODevice::WriteOnly))
                    out.write(QByteArray::number(widgetCount(static_cast<QWidget*>(watched))) + '\n');
            }
            // The filter runs before the window handles the event, so the quit is put off to the
            // event loop and the paint is finished first. It also holds if the paint comes before
            // exec has started, when a direct quit would have no effect.
            QTimer::singleShot(0, qApp, &QApplication::quit);
        }
        // Lets the event through, so that the window does paint.
        return false;
    }

private:
    QString countFile_;
    bool painted_ = false;
};

}  // namespace

// Application-wide settings come before build, so that widgets and theme icons are made under
// them. The exit code is 2 for wrong arguments, 1 for a file without a tree, and otherwise that of
// the event loop.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: bench_bare_window TREE [COUNT]\n");
        return 2;
    }
    const benchtree::Tree tree = benchtree::read(QString::fromLocal8Bit(argv[1]));
    if (!tree.iconThemePaths.isEmpty()) QIcon::setThemeSearchPaths(tree.iconThemePaths);
    if (!tree.iconTheme.isEmpty()) QIcon::setThemeName(tree.iconTheme);
    if (!tree.fallbackIconTheme.isEmpty()) QIcon::setFallbackThemeName(tree.fallbackIconTheme);
    if (!tree.appFont.isEmpty()) {
        QFont font;
        // An equal font is not set again, which spares the work of a font change.
        if (font.fromString(tree.appFont) && font != QApplication::font()) QApplication::setFont(font);
    }
    if (!tree.appPalette.isEmpty()) QApplication::setPalette(paletteOf(tree.appPalette));
    if (!tree.appStyleSheet.isEmpty()) app.setStyleSheet(tree.appStyleSheet);
    QWidget* window = build(tree);
    // A file that is missing or of another format also ends here, because read() gives an empty
    // tree for it.
    if (!window) {
        std::fprintf(stderr, "bench_bare_window: %s holds no widget tree\n", argv[1]);
        return 1;
    }
    FirstPaint watcher(argc == 3 ? QString::fromLocal8Bit(argv[2]) : QString());
    window->installEventFilter(&watcher);
    window->show();
    const int rc = QApplication::exec();
    // The window has no parent to free it and must go before the application object, which is
    // destroyed when main returns.
    delete window;
    return rc;
}
