/*
 * Switches the autostart entry on and off; isOn() asks whether that entry exists, so no separate
 * state can disagree with it.
 */
#include "core/DesktopStartAtLogin.h"

#include "platform/os/XdgAutostart.h"

#include <QCoreApplication>

bool DesktopStartAtLogin::isOn() const
{
    return osautostart::exists(QLatin1String(kEntryName));
}

bool DesktopStartAtLogin::setOn(bool on, QString *error)
{
    const QString name = QLatin1String(kEntryName);
    if (!on)
        return osautostart::disable(name, error);
    return osautostart::enable(name, QCoreApplication::applicationFilePath(), error);
}
