#pragma once
// Walks a window's menus and tool bars for accelerator letters ("(&X)")
// that clash within one menu, and for letters a tool button shows that no
// key reaches.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <map>
#include <string>
#include <vector>

#include "support/TestSupport.h"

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

// A letter a control of a window answers to: a button's or group box's
// caption, a label's that has a buddy, or a tab's title (tab >= 0).
struct ControlLetter {
    QChar letter;
    QWidget* widget = nullptr;
    QString caption;
    int tab = -1;
    // The pages of stacks (tab widgets, paged settings) the control sits
    // on: two controls on different pages of one stack are never shown
    // together, so one Alt press never reaches both.
    std::vector<std::pair<const QStackedWidget*, const QWidget*>> pages;
};

namespace detail {

inline bool insideMenu(const QWidget* w)
{
    for (; w; w = w->parentWidget())
        if (qobject_cast<const QMenu*>(w))
            return true;
    return false;
}

// Hidden on purpose (not merely on a page not shown just now).
inline bool hiddenInside(const QWidget* w, const QWidget* window)
{
    for (; w && w != window; w = w->parentWidget())
        if (w->isHidden() && !qobject_cast<const QStackedWidget*>(w->parentWidget()))
            return true;
    return false;
}

inline std::vector<std::pair<const QStackedWidget*, const QWidget*>> pagesOf(const QWidget* w, const QWidget* window)
{
    std::vector<std::pair<const QStackedWidget*, const QWidget*>> out;
    for (; w && w != window; w = w->parentWidget())
        if (const auto* stack = qobject_cast<const QStackedWidget*>(w->parentWidget()))
            out.emplace_back(stack, w);
    return out;
}

inline bool shownTogether(const ControlLetter& a, const ControlLetter& b)
{
    for (const auto& [stack, page] : a.pages)
        for (const auto& [otherStack, otherPage] : b.pages)
            if (stack == otherStack && page != otherPage)
                return false;
    return true;
}

// "終了(X)": a letter shown in brackets with no '&' to make a key of it.
inline bool showsBareLetter(const QString& caption)
{
    static const QRegularExpression bare(QStringLiteral("[(\\x{FF08}][A-Za-z0-9][)\\x{FF09}]"));
    return bare.match(caption).hasMatch();
}

inline std::string name(const ControlLetter& c)
{
    QString n = c.widget->objectName();
    if (n.isEmpty())
        n = QString::fromLatin1(c.widget->metaObject()->className());
    return (n + QLatin1String(" \"") + c.caption + QLatin1Char('"')).toStdString();
}

}  // namespace detail

// The controls of one window with a letter, and (in dead) the captions that
// show a letter no Alt press can reach: "(X)" without '&', or a label's
// letter with no buddy to give the focus to.
inline std::vector<ControlLetter> controlLetters(QWidget* window, std::vector<std::string>* dead = nullptr)
{
    std::vector<ControlLetter> out;
    auto consider = [&](QWidget* w, const QString& caption, int tab, bool works) {
        const QChar letter = acceleratorOf(caption);
        if (!letter.isNull() && works) {
            out.push_back({letter, w, caption, tab, detail::pagesOf(w, window)});
            return;
        }
        if (dead && (!letter.isNull() || detail::showsBareLetter(caption)))
            dead->push_back(detail::name({letter, w, caption, tab, {}}));
    };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->window() != window || detail::insideMenu(w) || detail::hiddenInside(w, window))
            continue;
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            // A tool bar's button takes its caption from its action; those
            // are walked with the menus.
            if (auto* t = qobject_cast<QToolButton*>(b); t && t->defaultAction())
                continue;
            consider(b, b->text(), -1, true);
        } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
            consider(g, g->title(), -1, true);
        } else if (auto* l = qobject_cast<QLabel*>(w)) {
            const bool rich = l->textFormat() == Qt::RichText ||
                              (l->textFormat() == Qt::AutoText && Qt::mightBeRichText(l->text()));
            if (rich)
                continue;
            const QString text = l->text();
            if (l->buddy())
                consider(l, text, -1, true);
            else if (text.contains(QLatin1String("(&")) || detail::showsBareLetter(text))
                consider(l, text, -1, false);
        } else if (auto* bar = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < bar->count(); ++i)
                if (bar->isTabVisible(i))
                    consider(bar, bar->tabText(i), i, true);
        }
    }
    return out;
}

// Letters that two controls one Alt press could reach share.
inline std::vector<std::string> sharedControlLetters(QWidget* window)
{
    const std::vector<ControlLetter> all = controlLetters(window);
    std::vector<std::string> out;
    for (size_t i = 0; i < all.size(); ++i)
        for (size_t j = i + 1; j < all.size(); ++j)
            if (all[i].letter == all[j].letter && detail::shownTogether(all[i], all[j]))
                out.push_back(window->objectName().toStdString() + ": " + QString(all[i].letter).toStdString() +
                              " in " + detail::name(all[i]) + " and " + detail::name(all[j]));
    return out;
}

// Shows every page each control sits on, presses Alt and its letter in the
// (active) window and checks the press reaches that control. The press is
// caught before the control acts on it, so no button runs its command; a
// tab is let through and must become the current one. A disabled control
// is enabled for the press (its letter must work once it is).
inline std::vector<std::string> deadControlLetters(QWidget* window)
{
    std::vector<std::string> out;
    const std::vector<ControlLetter> all = controlLetters(window, &out);
    for (std::string& s : out)
        s = "shows a letter no key reaches: " + s;

    struct Catcher : QObject {
        QObject* reached = nullptr;
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() != QEvent::Shortcut)
                return false;
            reached = o;
            return !qobject_cast<QTabBar*>(o);
        }
    } catcher;
    qApp->installEventFilter(&catcher);
    for (const ControlLetter& c : all) {
        for (auto it = c.pages.rbegin(); it != c.pages.rend(); ++it) {
            auto* stack = const_cast<QStackedWidget*>(it->first);
            auto* page = const_cast<QWidget*>(it->second);
            if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget()))
                tabs->setCurrentWidget(page);
            else
                stack->setCurrentWidget(page);
        }
        std::vector<QWidget*> disabled;
        for (QWidget* w = c.widget; w && w != window; w = w->parentWidget())
            if (!w->isEnabled() && w->testAttribute(Qt::WA_ForceDisabled)) {
                disabled.push_back(w);
                w->setEnabled(true);
            }
        if (auto* bar = qobject_cast<QTabBar*>(c.widget); bar && bar->currentIndex() == c.tab)
            bar->setCurrentIndex(c.tab == 0 && bar->count() > 1 ? 1 : 0);
        catcher.reached = nullptr;
        // A dialog counts as active as soon as its owner is (the style
        // shares activation), before the window system has made it the
        // active one: a letter is only pressed once its own window is.
        if (QApplication::activeWindow() != window) {
            window->activateWindow();
            if (!QTest::qWaitFor([window] { return QApplication::activeWindow() == window; }, testsupport::kLiveness)) {
                out.push_back("the window cannot be made active for Alt+" + QString(c.letter).toStdString());
                continue;
            }
        }
        QWidget* to = window->focusWidget() ? window->focusWidget() : window;
        QTest::keyClick(to, Qt::Key(c.letter.unicode()), Qt::AltModifier);
        bool works = catcher.reached == c.widget;
        if (auto* bar = qobject_cast<QTabBar*>(c.widget))
            works = works && bar->currentIndex() == c.tab;
        if (!works)
            out.push_back("Alt+" + QString(c.letter).toStdString() + " does not reach " + detail::name(c) +
                          (catcher.reached ? " but " + catcher.reached->objectName().toStdString() + " (" +
                                                 catcher.reached->metaObject()->className() + ")"
                                           : std::string()));
        for (QWidget* w : disabled)
            w->setEnabled(false);
    }
    qApp->removeEventFilter(&catcher);
    return out;
}

// Everything above for one shown, active window, with its tool bars too: a
// bar outside a main window lists the buttons it has no room for in a menu,
// letters and all (a main window's bars show theirs as buttons, with no
// letter).
inline std::vector<std::string> acceleratorFaults(QWidget* window)
{
    std::vector<std::string> out = sharedControlLetters(window);
    for (const std::string& s : sharedAccelerators(window))
        out.push_back(s);
    for (const QToolBar* bar : window->findChildren<QToolBar*>())
        if (!qobject_cast<const QMainWindow*>(bar->parentWidget()))
            for (const std::string& s : clashesAmong(bar, bar->actions()))
                out.push_back(s);
    for (const std::string& s : deadShownAccelerators(window))
        out.push_back("shown but not pressed by Alt: " + s);
    for (const std::string& s : deadControlLetters(window))
        out.push_back(s);
    return out;
}

// The same for a window not yet shown: shown and made active first, closed
// after.
inline std::vector<std::string> acceleratorFaultsWhenShown(QWidget& window)
{
    window.show();
    window.activateWindow();
    if (!QTest::qWaitForWindowActive(&window, testsupport::kLiveness))
        return {describe(&window) + ": never became the active window"};
    std::vector<std::string> out = acceleratorFaults(&window);
    window.close();
    return out;
}

}  // namespace testsupport
