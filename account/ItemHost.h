#pragma once

#include <QString>

#include <functional>

class QWidget;

// What an item page asks of the window that shows it. The window outlives the page: answers that
// must still land once the page is gone take `window` as their context, and reach the page's
// widgets only through guarded pointers. Toasts and message boxes show on `window`.
struct ItemHost
{
    QWidget *window = nullptr;
    // Opens the item of a tag in place of the page that asks.
    std::function<void(const QString &tag)> open;
    // The same, once the handler that asks has returned.
    std::function<void(const QString &tag)> reopen;
    // The user record changed: the Me page shows it again.
    std::function<void()> userChanged;
    // The person picks the chat background of every conversation.
    std::function<void()> chooseGlobalBackground;
    // The person picks a file; empty when none was picked.
    std::function<QString(const QString &caption, const QString &filter)> chooseFile;
    // The person names a file to write, starting from `proposed`; empty when cancelled.
    std::function<QString(const QString &caption, const QString &proposed, const QString &filter)>
        chooseSaveFile;

    // An operation's answer as a toast on the window: a success as such, anything else as info.
    void toastResult(bool success, const QString &msg) const;
    // The same; a success then opens the item of `tag` again, once the answer's handler has
    // returned.
    void answer(bool success, const QString &msg, const QString &tag) const;
};
