#pragma once
// A window's widget tree as plain text, for the start-up benchmark: written by
// bench_window_tree_dump from the application's main window once it has painted, read by
// bench_bare_window, which rebuilds the same tree from plain Qt widgets. Qt Core only, so that
// the reference still links Qt Widgets alone.
//
// One record a line, fields split by tabs; a field's tabs, line ends and backslashes are escaped.
//   orvik-widget-tree 1
//   app  STYLESHEET FONT PALETTE ICON-THEME FALLBACK-ICON-THEME ICON-THEME-PATHS
//   w    INDEX PARENT CLASS FLAGS X Y WIDTH HEIGHT NAME TEXT PLACEHOLDER TOOLTIP STYLESHEET FONT ICON EXTRA
//   i    WIDGET TEXT                                        (an item of a combo box or list)
//   a    WIDGET TEXT SHORTCUTS ICON TOOLTIP FLAGS TARGET    (an action of a widget, in its order)
// Widget 0 is the window; a parent is an earlier index. FLAGS are letters: h hidden, d disabled,
// n made by its Qt parent itself (a scroll area's viewport, a toolbar's buttons for its actions,
// a splitter's handles…), c checkable, k checked, s a separator (actions only). EXTRA is
// "key=value" words (orientation, range, current index, toolbar area…). An action's TARGET is
// the widget index of its menu or of the widget a toolbar holds, or -1. An ICON is a theme's icon
// name, or for one the application draws itself "argb:WIDTH:HEIGHT:" and its premultiplied
// ARGB pixels, compressed (qCompress), in base64. A PALETTE is
// its colours as #aarrggbb, comma-separated, group by group and role by role.
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <cstddef>

namespace benchtree {

// The public Qt classes a tree is told in, most derived first where one derives from another:
// a widget is written as the first of its chain's classes that is here.
inline constexpr std::array kClasses = {
    "QMainWindow", "QMenuBar", "QMenu", "QToolBar", "QStatusBar", "QSplitterHandle", "QSplitter",
    "QStackedWidget", "QTabWidget", "QTabBar", "QScrollArea", "QTreeWidget", "QTreeView", "QListWidget",
    "QListView", "QTableWidget", "QTableView", "QHeaderView", "QPlainTextEdit", "QTextBrowser", "QTextEdit",
    "QAbstractScrollArea", "QFontComboBox", "QComboBox", "QDoubleSpinBox", "QSpinBox", "QLineEdit",
    "QCheckBox", "QRadioButton", "QToolButton", "QPushButton", "QScrollBar", "QSlider", "QProgressBar",
    "QGroupBox", "QLabel", "QFrame", "QWidget"};

struct Widget {
    int parent = -1;
    QString className;
    QString flags;
    int x = 0, y = 0, width = 0, height = 0;
    QString name, text, placeholder, toolTip, styleSheet, font, icon;
    QHash<QString, QString> extra;
    bool has(QChar flag) const { return flags.contains(flag); }
    int number(const QString& key, int fallback = 0) const {
        bool ok = false;
        const int n = extra.value(key).toInt(&ok);
        return ok ? n : fallback;
    }
};

struct Action {
    int widget = -1;
    QString text, shortcuts, icon, toolTip, flags;
    int target = -1;
    bool has(QChar flag) const { return flags.contains(flag); }
};

struct Tree {
    QString appStyleSheet, appFont, appPalette, iconTheme, fallbackIconTheme;
    QStringList iconThemePaths;
    QList<Widget> widgets;
    QList<QStringList> items;  // per widget
    QList<Action> actions;
};

inline QString escaped(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (QChar c : s) {
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

inline QString unescaped(const QString& s) {
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const QChar c = s[++i];
        out += c == 't' ? QChar('\t') : c == 'n' ? QChar('\n') : c == 'r' ? QChar('\r') : c;
    }
    return out;
}

inline QString extraText(const QHash<QString, QString>& extra) {
    QStringList words;
    for (auto it = extra.begin(); it != extra.end(); ++it) words << it.key() + '=' + it.value();
    words.sort();
    return words.join(' ');
}

inline QByteArray written(const Tree& tree) {
    QString out = "orvik-widget-tree 1\n";
    const auto line = [&out](const QStringList& fields) {
        QStringList e;
        for (const QString& f : fields) e << escaped(f);
        out += e.join('\t') + '\n';
    };
    line({"app", tree.appStyleSheet, tree.appFont, tree.appPalette, tree.iconTheme, tree.fallbackIconTheme,
          tree.iconThemePaths.join(':')});
    for (qsizetype i = 0; i < tree.widgets.size(); ++i) {
        const Widget& w = tree.widgets[i];
        line({"w", QString::number(i), QString::number(w.parent), w.className, w.flags, QString::number(w.x),
              QString::number(w.y), QString::number(w.width), QString::number(w.height), w.name, w.text,
              w.placeholder, w.toolTip, w.styleSheet, w.font, w.icon, extraText(w.extra)});
        if (i < tree.items.size())
            for (const QString& item : tree.items[i]) line({"i", QString::number(i), item});
    }
    for (const Action& a : tree.actions)
        line({"a", QString::number(a.widget), a.text, a.shortcuts, a.icon, a.toolTip, a.flags, QString::number(a.target)});
    return out.toUtf8();
}

// The tree in `path`; empty when the file is missing or not such a tree. A record that names a
// widget not before it ends the reading there.
inline Tree read(const QString& path) {
    Tree tree;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > (64 << 20)) return tree;
    const QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    if (lines.isEmpty() || lines[0] != "orvik-widget-tree 1") return tree;
    for (qsizetype n = 1; n < lines.size(); ++n) {
        QStringList f = lines[n].split('\t');
        for (QString& s : f) s = unescaped(s);
        const qsizetype count = tree.widgets.size();
        if (f[0] == "app" && f.size() >= 7) {
            tree.appStyleSheet = f[1];
            tree.appFont = f[2];
            tree.appPalette = f[3];
            tree.iconTheme = f[4];
            tree.fallbackIconTheme = f[5];
            tree.iconThemePaths = f[6].split(':', Qt::SkipEmptyParts);
        } else if (f[0] == "w" && f.size() >= 17) {
            Widget w;
            w.parent = f[2].toInt();
            if (f[1].toInt() != count || (count > 0 && (w.parent < 0 || w.parent >= count))) break;
            w.className = f[3];
            w.flags = f[4];
            w.x = f[5].toInt();
            w.y = f[6].toInt();
            w.width = f[7].toInt();
            w.height = f[8].toInt();
            w.name = f[9];
            w.text = f[10];
            w.placeholder = f[11];
            w.toolTip = f[12];
            w.styleSheet = f[13];
            w.font = f[14];
            w.icon = f[15];
            for (const QString& word : f[16].split(' ', Qt::SkipEmptyParts)) {
                const qsizetype eq = word.indexOf('=');
                if (eq > 0) w.extra.insert(word.left(eq), word.mid(eq + 1));
            }
            tree.widgets.append(w);
            tree.items.append(QStringList());
        } else if (f[0] == "i" && f.size() >= 3) {
            const int widget = f[1].toInt();
            if (widget < 0 || widget >= count) break;
            tree.items[widget].append(f[2]);
        } else if (f[0] == "a" && f.size() >= 8) {
            Action a;
            a.widget = f[1].toInt();
            a.text = f[2];
            a.shortcuts = f[3];
            a.icon = f[4];
            a.toolTip = f[5];
            a.flags = f[6];
            a.target = f[7].toInt();
            if (a.widget < 0 || a.widget >= count || a.target >= count) break;
            tree.actions.append(a);
        }
    }
    return tree;
}

}  // namespace benchtree
