#pragma once

#include <QString>
#include <QStringList>

#include <functional>

class QMenu;

namespace testsupport {

// Runs `open`, which should bring up a modal popup menu, and hands that menu to `act` while it
// is open. False when no menu came up. `act` must close the menu (chooseMenuEntry or close()).
bool withPopupMenu(const std::function<void()> &open, const std::function<void(QMenu *)> &act);

// Chooses the entry with that text as a person does (highlight, Return); false when there is
// none.
bool chooseMenuEntry(QMenu *menu, const QString &text);

QStringList menuEntryTexts(const QMenu *menu);

} // namespace testsupport
