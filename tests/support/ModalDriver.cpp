#include "support/ModalDriver.h"

#include <QApplication>

namespace testsupport {

namespace {

constexpr int kTickMs = 5;

QDialog *activeDialog()
{
    return qobject_cast<QDialog *>(QApplication::activeModalWidget());
}

} // namespace

ModalDriver::ModalDriver(std::function<void(QDialog *)> act)
    : m_act(std::move(act))
{
    m_timer.setInterval(kTickMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        QDialog *dialog = activeDialog();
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

ModalDriver::ModalDriver(const QList<Step> &steps)
    : m_steps(steps)
{
    m_timer.setInterval(kTickMs);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        QDialog *dialog = activeDialog();
        if (!dialog || opened >= m_steps.size())
            return;
        const Step step = m_steps.at(opened);
        if (step.ready && !step.ready(dialog))
            return;
        ++opened;
        last = dialog;
        if (opened == m_steps.size())
            m_timer.stop();
        // Acting from a posted call leaves this timer free to tick inside a nested loop that
        // the action runs: Qt does not fire a timer again while its handler still runs.
        QTimer::singleShot(0, dialog, [act = step.act, dialog] { act(dialog); });
    });
    m_timer.start();
}

} // namespace testsupport
