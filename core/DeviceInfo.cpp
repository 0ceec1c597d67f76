/*
 * Describes the machine in one line of tagged fields, including the hardware and IPv4 address of
 * one chosen network interface. systemFields() gathers the screen, system version and interfaces,
 * and the caller adds device id and version; compose() then chooses the interface and fills gaps
 * with fixed values. compose() reads nothing but the fields it is given, so made-up interfaces
 * work as well as real ones.
 */
#include "core/DeviceInfo.h"

#include <QGuiApplication>
#include <QNetworkInterface>
#include <QScreen>
#include <QStringList>
#include <QSysInfo>

namespace {

const QString kNoHardwareAddress = QStringLiteral("00:00:00:00:00:00");
const QString kNoAddress = QStringLiteral("127.0.0.1");

// The first IPv4 address that is not loopback, in the system's order; a null address means there
// is none, which the callers test with isNull().
QHostAddress firstIpv4(const NetworkInterfaceInfo &info)
{
    for (const QHostAddress &address : info.addresses) {
        if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLoopback())
            return address;
    }
    return QHostAddress();
}

// Container and bridge interfaces carry no route to the outside.
bool isVirtualBridge(const QString &name)
{
#ifdef Q_OS_LINUX
    return name.startsWith(QLatin1String("docker")) || name.startsWith(QLatin1String("br-")) ||
           name.startsWith(QLatin1String("veth"));
#else
    Q_UNUSED(name);
    return false;
#endif
}

// A match in either name is enough: a keyword anywhere in the readable name, or on Linux a prefix
// of the system name, as in "eth0", "enp3s0" or "wlan0".
bool hasPhysicalName(const NetworkInterfaceInfo &info)
{
    static const QStringList keywords = {QStringLiteral("ethernet"), QStringLiteral("wi-fi"),
                                         QStringLiteral("wifi"),     QStringLiteral("wireless"),
                                         QStringLiteral("以太网"),   QStringLiteral("wlan")};
    const QString human = info.humanReadableName.toLower();
    for (const QString &keyword : keywords) {
        if (human.contains(keyword))
            return true;
    }
#ifdef Q_OS_LINUX
    const QString name = info.name.toLower();
    return name.startsWith(QLatin1String("eth")) || name.startsWith(QLatin1String("en")) ||
           name.startsWith(QLatin1String("wl"));
#else
    return false;
#endif
}

// Requires a usable IPv4 address too, so an interface that is up with IPv6 alone is passed over.
bool isCandidate(const NetworkInterfaceInfo &info)
{
    return info.valid && info.up && info.running && !info.loopback && !isVirtualBridge(info.name) &&
           !firstIpv4(info).isNull();
}

} // namespace

namespace deviceinfo {

QList<NetworkInterfaceInfo> systemInterfaces()
{
    QList<NetworkInterfaceInfo> result;
    for (const QNetworkInterface &iface : QNetworkInterface::allInterfaces()) {
        NetworkInterfaceInfo info;
        info.name = iface.name();
        info.humanReadableName = iface.humanReadableName();
        info.hardwareAddress = iface.hardwareAddress();
        for (const QNetworkAddressEntry &entry : iface.addressEntries())
            info.addresses.append(entry.ip());
        const QNetworkInterface::InterfaceFlags flags = iface.flags();
        info.up = flags.testFlag(QNetworkInterface::IsUp);
        info.running = flags.testFlag(QNetworkInterface::IsRunning);
        info.loopback = flags.testFlag(QNetworkInterface::IsLoopBack);
        info.valid = iface.isValid();
        result.append(info);
    }
    return result;
}

NetworkInterfaceInfo findActiveInterface(const QList<NetworkInterfaceInfo> &interfaces)
{
    // Remembers the first usable interface in case none has a physical name. With "tun0" listed
    // before "wlan0" and both usable, "wlan0" is returned; with "tun0" alone, "tun0" is. The
    // pointer refers into `interfaces`, which stays unchanged during the loop.
    const NetworkInterfaceInfo *firstCandidate = nullptr;
    for (const NetworkInterfaceInfo &info : interfaces) {
        if (!isCandidate(info))
            continue;
        if (hasPhysicalName(info))
            return info;
        if (!firstCandidate)
            firstCandidate = &info;
    }
    return firstCandidate ? *firstCandidate : NetworkInterfaceInfo();
}

QString compose(const DeviceInfoFields &fields)
{
    NetworkInterfaceInfo chosen = findActiveInterface(fields.interfaces);
    // With no usable interface, the first valid one that is not loopback still supplies its
    // hardware address, even if it is down or a bridge. Without an IPv4 address of its own, the
    // text keeps 127.0.0.1.
    if (!chosen.valid) {
        for (const NetworkInterfaceInfo &info : fields.interfaces) {
            if (info.valid && !info.loopback) {
                chosen = info;
                break;
            }
        }
    }
    QString hardwareAddress = kNoHardwareAddress;
    QString address = kNoAddress;
    if (chosen.valid) {
        hardwareAddress = chosen.hardwareAddress;
        const QHostAddress ipv4 = firstIpv4(chosen);
        if (!ipv4.isNull())
            address = ipv4.toString();
    }
    // The values go in through one arg() call, which replaces the markers in a single pass, so a
    // "%1" inside a value is not taken for a marker.
    return QStringLiteral("di/%1 av/%2 sv/%3 m/PC bid/com.brellon.pc dis/%4 ma/%5 iip/%6 gps/ "
                          "ct/3 wn/ wi/")
        .arg(fields.deviceId, fields.appVersion,
             fields.osVersion.isEmpty() ? QStringLiteral("10") : fields.osVersion,
             fields.screenSize.isEmpty() ? QStringLiteral("1080*1920") : fields.screenSize,
             hardwareAddress, address);
}

DeviceInfoFields systemFields()
{
    DeviceInfoFields fields;
    fields.osVersion = QSysInfo::productVersion();
    // There is no primary screen without a QGuiApplication; screenSize then stays empty and
    // compose() puts in its own default.
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect geometry = screen->geometry();
        // Height comes first, so a 1920 by 1080 screen gives "1080*1920". Qt's geometry is in
        // device-independent pixels: a 3840 by 2160 screen at scale 2 gives the same text.
        fields.screenSize = QStringLiteral("%1*%2").arg(geometry.height()).arg(geometry.width());
    }
    fields.interfaces = systemInterfaces();
    return fields;
}

} // namespace deviceinfo
