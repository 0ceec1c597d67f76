#pragma once

#include <QLabel>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

namespace testsupport {

// The toasts a window shows from now on, left apart from those already fading on it.
class ToastWatch
{
public:
    explicit ToastWatch(const QWidget *window)
        : m_window(window)
    {
        for (QLabel *toast : labels())
            m_before.append(toast);
    }

    QStringList texts() const
    {
        QStringList shown;
        for (QLabel *toast : labels()) {
            if (!m_before.contains(toast))
                shown.append(toast->text());
        }
        return shown;
    }

private:
    QList<QLabel *> labels() const
    {
        return m_window->findChildren<QLabel *>(QStringLiteral("ToastLabel"));
    }

    const QWidget *m_window;
    QList<QPointer<QLabel>> m_before;
};

} // namespace testsupport
