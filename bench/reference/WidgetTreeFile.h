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

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <cstddef>
#include <optional>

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
    QByteArray extra;  // "key=value" words, read when asked for
    bool has(QChar flag) const { return flags.contains(flag); }
    // The value of `key` in the extra words, if there.
    std::optional<QByteArrayView> find(QByteArrayView key) const {
        const QByteArrayView words(extra);
        for (qsizetype at = 0; at < words.size();) {
            qsizetype end = words.indexOf(' ', at);
            if (end < 0) end = words.size();
            const QByteArrayView word = words.sliced(at, end - at);
            if (word.size() > key.size() && word.startsWith(key) && word[key.size()] == '=')
                return word.sliced(key.size() + 1);
            at = end + 1;
        }
        return std::nullopt;
    }
    bool hasKey(QByteArrayView key) const { return find(key).has_value(); }
    int number(QByteArrayView key, int fallback = 0) const {
        const auto v = find(key);
        bool ok = false;
        const int n = v ? v->toInt(&ok) : 0;
        return ok ? n : fallback;
    }
    QString value(QByteArrayView key) const {
        const auto v = find(key);
        return v ? QString::fromLatin1(*v) : QString();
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
    if (!s.contains('\\')) return s;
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

inline QByteArray extraText(const QHash<QString, QString>& extra) {
    QStringList words;
    for (auto it = extra.begin(); it != extra.end(); ++it) words << it.key() + '=' + it.value();
    words.sort();
    return words.join(' ').toLatin1();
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
              w.placeholder, w.toolTip, w.styleSheet, w.font, w.icon, QString::fromLatin1(w.extra)});
        if (i < tree.items.size())
            for (const QString& item : tree.items[i]) line({"i", QString::number(i), item});
    }
    for (const Action& a : tree.actions)
        line({"a", QString::number(a.widget), a.text, a.shortcuts, a.icon, a.toolTip, a.flags, QString::number(a.target)});
    return out.toUtf8();
}

namespace detail {

// A field's text; most fields are empty, and few hold an escape.
inline QString text(QByteArrayView field) {
    if (field.isEmpty()) return {};
    const QString s = QString::fromUtf8(field);
    return field.contains('\\') ? unescaped(s) : s;
}

inline int number(QByteArrayView field) { return field.toInt(); }

}  // namespace detail

// The tree in `path`; empty when the file is missing or not such a tree. A record that names a
// widget not before it ends the reading there.
inline Tree read(const QString& path) {
    Tree tree;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > (64 << 20)) return tree;
    const QByteArray bytes = file.readAll();
    const QByteArrayView all(bytes);
    constexpr QByteArrayView magic("orvik-widget-tree 1\n");
    if (!all.startsWith(magic)) return tree;
    std::array<QByteArrayView, 17> f;
    for (qsizetype at = magic.size(); at < all.size();) {
        qsizetype end = all.indexOf('\n', at);
        if (end < 0) end = all.size();
        const QByteArrayView line = all.sliced(at, end - at);
        at = end + 1;
        std::size_t fields = 0;
        for (qsizetype from = 0; fields < f.size();) {
            qsizetype tab = line.indexOf('\t', from);
            if (tab < 0) tab = line.size();
            f[fields++] = line.sliced(from, tab - from);
            if (tab == line.size()) break;
            from = tab + 1;
        }
        using detail::number;
        using detail::text;
        const qsizetype count = tree.widgets.size();
        if (f[0] == "app" && fields >= 7) {
            tree.appStyleSheet = text(f[1]);
            tree.appFont = text(f[2]);
            tree.appPalette = text(f[3]);
            tree.iconTheme = text(f[4]);
            tree.fallbackIconTheme = text(f[5]);
            tree.iconThemePaths = text(f[6]).split(':', Qt::SkipEmptyParts);
        } else if (f[0] == "w" && fields >= 17) {
            Widget w;
            w.parent = number(f[2]);
            if (number(f[1]) != count || (count > 0 && (w.parent < 0 || w.parent >= count))) break;
            w.className = text(f[3]);
            w.flags = text(f[4]);
            w.x = number(f[5]);
            w.y = number(f[6]);
            w.width = number(f[7]);
            w.height = number(f[8]);
            w.name = text(f[9]);
            w.text = text(f[10]);
            w.placeholder = text(f[11]);
            w.toolTip = text(f[12]);
            w.styleSheet = text(f[13]);
            w.font = text(f[14]);
            w.icon = text(f[15]);
            w.extra = f[16].toByteArray();
            tree.widgets.append(std::move(w));
            tree.items.append(QStringList());
        } else if (f[0] == "i" && fields >= 3) {
            const int widget = number(f[1]);
            if (widget < 0 || widget >= count) break;
            tree.items[widget].append(text(f[2]));
        } else if (f[0] == "a" && fields >= 8) {
            Action a;
            a.widget = number(f[1]);
            a.text = text(f[2]);
            a.shortcuts = text(f[3]);
            a.icon = text(f[4]);
            a.toolTip = text(f[5]);
            a.flags = text(f[6]);
            a.target = number(f[7]);
            if (a.widget < 0 || a.widget >= count || a.target >= count) break;
            tree.actions.append(std::move(a));
        }
    }
    return tree;
}

}  // namespace benchtree
