#pragma once

#include <QHostAddress>
#include <QList>
#include <QString>

// What the device-information header needs of one network interface; a plain copy so the choice
// can be tested without the machine's real interfaces.
struct NetworkInterfaceInfo
{
    QString name;
    QString humanReadableName;
    QString hardwareAddress;
    QList<QHostAddress> addresses;
    bool up = false;
    bool running = false;
    bool loopback = false;
    bool valid = false;
};

struct DeviceInfoFields
{
    QString deviceId;
    QString appVersion;
    QString osVersion;
    QString screenSize; // "height*width"; empty when there is no screen
    QList<NetworkInterfaceInfo> interfaces;
};

namespace deviceinfo {

QList<NetworkInterfaceInfo> systemInterfaces();
// The interface whose address and IPv4 go into the header; invalid when none qualifies.
NetworkInterfaceInfo findActiveInterface(const QList<NetworkInterfaceInfo> &interfaces);
QString compose(const DeviceInfoFields &fields);
// Fields of this machine apart from the service's own device id and version.
DeviceInfoFields systemFields();

} // namespace deviceinfo
