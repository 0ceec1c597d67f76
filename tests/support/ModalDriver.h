#pragma once

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <functional>

namespace testsupport {

// Acts on the first modal dialog that opens while it lives, from a timer: the dialog runs its
// own event loop, so the test cannot reach it from the line that opened it. A dialog left open
// by the action is rejected.
class ModalDriver
{
public:
    explicit ModalDriver(std::function<void(QDialog *)> act)
        : m_act(std::move(act))
    {
        m_timer.setInterval(5);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            m_timer.stop();
            ++opened;
            last = dialog;
            m_act(dialog);
            if (dialog->isVisible())
                dialog->reject();
        });
        m_timer.start();
    }
    int opened = 0;
    QPointer<QDialog> last;

private:
    std::function<void(QDialog *)> m_act;
    QTimer m_timer;
};

} // namespace testsupport
