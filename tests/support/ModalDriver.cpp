#include "support/ModalDriver.h"

#include <QApplication>

namespace testsupport {

ModalDriver::ModalDriver(std::function<void(QDialog *)> act)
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

} // namespace testsupport
