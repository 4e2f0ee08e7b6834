#pragma once
// Walks a window's menus and tool bars for accelerator letters ("(&X)")
// that clash within one menu, and for letters a tool button shows that no
// key reaches.
#include <QAbstractButton>
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>

#include <map>
#include <string>
#include <vector>

namespace testsupport {

// The letter an '&' makes an accelerator of ("&&" is a plain '&'),
// upper-cased; null when the caption has none.
inline QChar acceleratorOf(const QString& caption)
{
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption.at(i) != QLatin1Char('&'))
            continue;
        if (caption.at(i + 1) == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return caption.at(i + 1).toUpper();
    }
    return QChar();
}

inline std::string describe(const QWidget* w)
{
    QString name = w->objectName();
    if (const auto* m = qobject_cast<const QMenu*>(w); m && !m->title().isEmpty())
        name += QLatin1Char(' ') + m->title();
    return name.toStdString();
}

// Items of one menu (or the menu bar) that share a letter: one text per clash.
inline std::vector<std::string> clashesAmong(const QWidget* where, const QList<QAction*>& actions)
{
    std::map<QChar, QStringList> byLetter;
    for (const QAction* a : actions) {
        if (a->isSeparator() || !a->isVisible())
            continue;
        const QChar letter = acceleratorOf(a->text());
        if (!letter.isNull())
            byLetter[letter] << a->text();
    }
    QString used;
    for (const auto& entry : byLetter)
        used += entry.first;
    std::vector<std::string> out;
    for (const auto& [letter, items] : byLetter)
        if (items.size() > 1)
            out.push_back(describe(where) + ": " + QString(letter).toStdString() + " in " +
                          items.join(QStringLiteral(", ")).toStdString() + " (letters taken: " +
                          used.toStdString() + ")");
    return out;
}

// Every menu under root, and root's menu bars: letters shared within one.
inline std::vector<std::string> sharedAccelerators(const QWidget* root)
{
    std::vector<std::string> out;
    for (const QMenuBar* bar : root->findChildren<QMenuBar*>())
        for (const std::string& s : clashesAmong(bar, bar->actions()))
            out.push_back(s);
    for (const QMenu* menu : root->findChildren<QMenu*>())
        for (const std::string& s : clashesAmong(menu, menu->actions()))
            out.push_back(s);
    return out;
}

// Tool buttons under root that show a caption with a letter ("終了(X)")
// that Alt and the letter do not press: the button's own mnemonic, or a
// shortcut of its action.
inline std::vector<std::string> deadShownAccelerators(const QWidget* root)
{
    std::vector<std::string> out;
    for (const QToolButton* b : root->findChildren<QToolButton*>()) {
        if (b->toolButtonStyle() == Qt::ToolButtonIconOnly)
            continue;
        const QAction* a = b->defaultAction();
        const QString caption = a ? a->text() : b->text();
        const QChar letter = acceleratorOf(caption);
        if (letter.isNull())
            continue;
        const QKeySequence key(QKeyCombination(Qt::AltModifier, Qt::Key(letter.unicode())));
        bool reached = b->shortcut() == key;
        if (a)
            for (const QKeySequence& s : a->shortcuts())
                reached = reached || s == key;
        if (!reached)
            out.push_back(caption.toStdString() + " (" + describe(b->parentWidget()) + ")");
    }
    return out;
}

}  // namespace testsupport
