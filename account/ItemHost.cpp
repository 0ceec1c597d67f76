/*
 * Toasts an operation's result first and then, on success and if `reopen` is set, asks for the
 * item of the tag again; a failure leaves the page as it is.
 */
#include "account/ItemHost.h"

#include "core/ToastManager.h"

void ItemHost::toastResult(bool success, const QString &msg) const
{
    ToastManager::instance()->showToast(msg, success ? ToastManager::Success : ToastManager::Info,
                                        window);
}

void ItemHost::answer(bool success, const QString &msg, const QString &tag) const
{
    toastResult(success, msg);
    if (success && reopen)
        reopen(tag);
}
