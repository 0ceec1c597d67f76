/*
 * Builds and parses the link in a personal QR code, and sizes its modules.
 */
#include "account/QrRules.h"

#include <QRegularExpression>

#include <algorithm>

namespace qrrules {

QString userLink(const QString &userId, const QString &accid)
{
    const QString id = !userId.isEmpty() ? userId : !accid.isEmpty() ? accid : QStringLiteral("0");
    return QStringLiteral("qvex://user/id/%1").arg(id);
}

QString linkedUserId(const QString &scanned)
{
    // \d is ASCII only here: no Unicode digits reach the lookup.
    static const QRegularExpression pattern(QStringLiteral("^qvex://user/id/(\\d+)$"));
    // An account id that is not all digits makes a link which this pattern does not read back.
    const QRegularExpressionMatch match = pattern.match(scanned.trimmed());
    return match.hasMatch() ? match.captured(1) : QString();
}

int moduleScale(int size, int modules)
{
    // When size is below the full module count, the division gives 0 and is raised to 1.
    return std::max(1, size / (modules + 2 * kQuietModules));
}

} // namespace qrrules
