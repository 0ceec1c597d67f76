/*
 * Listens to the steps the code reports and stores each signature as a short name, until
 * destruction removes the listener.
 */
#include "support/RoadWatch.h"

#include "core/RoadSteps.h"

#include <QRegularExpression>

namespace testsupport {

namespace {

// "Class::method" of a signature as Q_FUNC_INFO gives it.
QString qualifiedName(const char *signature)
{
    // The name must stand right before the parenthesis, so "void a::B::run(int)" gives "B::run".
    static const QRegularExpression kName(QStringLiteral("([A-Za-z_]\\w*::[A-Za-z_~]\\w*)\\("));
    const QString text = QString::fromUtf8(signature);
    const QRegularExpressionMatch match = kName.match(text);
    return match.hasMatch() ? match.captured(1) : text;
}

} // namespace

RoadWatch::RoadWatch()
{
    roadsteps::setListener([this](const char *function) { m_steps << qualifiedName(function); });
}

RoadWatch::~RoadWatch()
{
    roadsteps::setListener({});
}

} // namespace testsupport
