/*
 * Turns standard strings and flags into QString, decoding bytes as UTF-8.
 */
#include "core/AppText.h"

namespace apptext {

QString text(const std::string &s)
{
    return QString::fromStdString(s);
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace apptext
