/*
 * Drives a menu that blocks its caller: the action is queued on the event loop first and runs
 * inside the menu's own loop, where it picks an entry by its exact text or closes the menu.
 */
#include "support/PopupMenu.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTimer>

namespace testsupport {

bool withPopupMenu(const std::function<void()> &open, const std::function<void(QMenu *)> &act)
{
    bool acted = false;
    // Must be queued before open(): a modal menu returns only once closed, so code placed after
    // that call could not reach it.
    QTimer::singleShot(0, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        acted = true;
        act(menu);
    });
    open();
    return acted;
}

bool chooseMenuEntry(QMenu *menu, const QString &text)
{
    const auto actions = menu->actions();
    for (QAction *action : actions) {
        if (action->text() == text) {
            menu->setActiveAction(action);
            QTest::keyClick(menu, Qt::Key_Return);
            return true;
        }
    }
    // Without a match the menu still has to close, or open() in withPopupMenu() would not return.
    menu->close();
    return false;
}

QStringList menuEntryTexts(const QMenu *menu)
{
    QStringList texts;
    const auto actions = menu->actions();
    for (const QAction *action : actions)
        texts.append(action->text());
    return texts;
}

} // namespace testsupport
