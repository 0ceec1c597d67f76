/*
 * Gives a bubble its right-click menu and carries out what is picked from it. The menu is built
 * anew at each click, from the values captured when the bubble was set up. Copying and saving are
 * done here; any other pick leaves as messageAction for whoever is connected.
 */
#include "chatview/MessageDisplayWidget.h"

#include "chatview/BubbleMenu.h"

#include <QAction>
#include <QClipboard>
#include <QCursor>
#include <QGuiApplication>
#include <QHash>
#include <QMenu>

void MessageDisplayWidget::installBubbleMenu(QWidget *bubble, const QString &msgId,
                                             const QString &content, bool isSelf,
                                             const QString &msgType)
{
    bubble->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(bubble, &QWidget::customContextMenuRequested, this,
            [this, msgId, content, isSelf, msgType] {
                QMenu menu(this);
                menu.setStyleSheet(bubblemenu::styleSheet());
                // Entries show a text but are told apart by their action string, so each QAction
                // is mapped back to it. Separators cannot be picked and stay out.
                QHash<QAction *, QString> actions;
                const auto entries = bubblemenu::entries(msgType, isSelf, msgId, content);
                for (const bubblemenu::Entry &entry : entries) {
                    if (entry.isSeparator())
                        menu.addSeparator();
                    else
                        actions.insert(menu.addAction(entry.text), entry.action);
                }
                QAction *chosen = menu.exec(QCursor::pos());
                // exec blocks until the menu closes and gives null when it is dismissed without a
                // pick.
                if (!chosen)
                    return;
                const QString action = actions.value(chosen);
                if (action == QLatin1String("copy"))
                    QGuiApplication::clipboard()->setText(content);
                else if (action == QLatin1String("saveas"))
                    saveAs(content, msgType);
                else
                    emit messageAction(action, msgId, content, isSelf, msgType);
            });
}
